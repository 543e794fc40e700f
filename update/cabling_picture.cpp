/*
 * Paints the cabling page's illustration into a new pixmap of the requested size: the PC monitor
 * on the left, and the control box and handbox on the right, joined by two cable curves. Shape
 * positions and sizes scale as fractions of the width and height. Borders, screen insets, stand,
 * foot and caption offsets are fixed pixels, so a very small size crowds them.
 */
#include "update/cabling_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor outline(0x1c, 0x2b, 0x4a);
const QColor casing(0xd8, 0xde, 0xe8);
const QColor screen_blue(0x3a, 0x6e, 0xa5);
const QColor cable(0x30, 0x30, 0x30);

// The caption box reaches 40 px past each side of the shape and starts 6 px below it, so a label
// up to 80 px wider than the shape still stays centred under it.
void draw_caption(QPainter& p, const QRectF& under, const char* text) {
    p.setPen(outline);
    p.drawText(QRectF(under.left() - 40, under.bottom() + 6, under.width() + 80, 20),
               Qt::AlignHCenter | Qt::AlignTop, text);
}

}  // namespace

QPixmap cabling_picture(QSize size) {
    QPixmap picture(size);
    // A new QPixmap's contents are undefined, so it is filled before drawing.
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    // The PC: a monitor on a stand, its serial port at the back.
    const QRectF monitor(w * 0.06, h * 0.18, w * 0.22, h * 0.42);
    p.setPen(QPen(outline, 2));
    p.setBrush(casing);
    p.drawRoundedRect(monitor, 6, 6);
    p.setBrush(screen_blue);
    // The blue screen is inset 8 px on every side; at a width of 400 the monitor is 88 px wide and
    // the screen 72 px.
    p.drawRect(monitor.adjusted(8, 8, -8, -8));
    const QRectF stand(monitor.center().x() - 12, monitor.bottom(), 24, h * 0.08);
    p.setBrush(casing);
    p.drawRect(stand);
    const QRectF foot(monitor.center().x() - 40, stand.bottom(), 80, 6);
    p.drawRect(foot);
    draw_caption(p, foot, "PC");

    // The control box with its handbox on a coiled lead.
    const QRectF box(w * 0.58, h * 0.30, w * 0.24, h * 0.30);
    p.setBrush(casing);
    p.drawRoundedRect(box, 4, 4);
    p.setBrush(QColor(0x4c, 0xaf, 0x50));
    p.drawEllipse(QPointF(box.right() - 14, box.top() + 14), 4, 4);
    draw_caption(p, box, "Control box");

    const QRectF handbox(w * 0.88, h * 0.22, w * 0.08, h * 0.40);
    p.setBrush(casing);
    p.drawRoundedRect(handbox, 8, 8);
    p.setBrush(outline);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Three rows of two buttons, at 30% and 70% of the handbox width and at 30%, 48% and
            // 66% of its height.
            p.drawEllipse(QPointF(handbox.left() + handbox.width() * (0.3 + 0.4 * col),
                                  handbox.top() + handbox.height() * (0.3 + 0.18 * row)),
                          3, 3);
        }
    }
    draw_caption(p, handbox, "Handbox");

    // The cables: PC to box, box to handbox.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cable, 3, Qt::SolidLine, Qt::RoundCap));
    // Runs from the middle of the monitor's right edge to the middle of the box's left edge; the
    // control points at 42% and 44% of the width bend it into an S between the two heights.
    QPainterPath serial(QPointF(monitor.right(), monitor.center().y()));
    serial.cubicTo(QPointF(w * 0.42, monitor.center().y()), QPointF(w * 0.44, box.center().y()),
                   QPointF(box.left(), box.center().y()));
    p.drawPath(serial);
    QPainterPath lead(QPointF(box.right(), box.center().y()));
    // Ends on the handbox's left edge, 12 px above its bottom.
    lead.cubicTo(QPointF(w * 0.85, box.center().y()), QPointF(w * 0.85, handbox.bottom() - 12),
                 QPointF(handbox.left(), handbox.bottom() - 12));
    p.drawPath(lead);
    return picture;
}
