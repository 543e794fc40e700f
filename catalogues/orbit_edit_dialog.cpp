#include "catalogues/orbit_edit_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "catalogues/orbit_editing.h"
#include "platform/dialogs.h"
#include "text/decimal_text.h"
#include "text/text_helpers.h"

namespace {

// A value shown in an edit box with a printf format, and read back as the
// standard decimal conversion reads it (0 for text that is no number).
void show_value(QLineEdit* box, double value, const char* format) {
    box->setText(QString::fromStdString(format_double(value, format)));
}

double box_value(const QLineEdit* box) {
    return decimal_double(box->text().toStdString());
}

// Record texts are Latin-1 text on the controller and in the files.
void show_text(QLineEdit* box, const char* field, std::size_t size) {
    box->setText(QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size))));
}

void store_text(char* field, std::size_t size, const QLineEdit* box) {
    set_record_text(field, size, box->text().toLatin1().toStdString());
}

bool is_latin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

OrbitEditDialog::OrbitEditDialog(QWidget* parent) : QDialog(parent) {}

void OrbitEditDialog::attach(const Boxes& boxes, SizeBox size, QPushButton* ok,
                             QPushButton* cancel) {
    boxes_ = boxes;
    size_ = size;
    connect(ok, &QPushButton::clicked, this, &OrbitEditDialog::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog is modal: it becomes the active window only when it is shown, so
// the boxes are filled then, and never again over what the user is typing.
// Every showing starts in the name, whatever box or button had the focus when
// the dialog last closed: what the user types goes to the name, and Enter
// never stores a record the user has not seen filled.
void OrbitEditDialog::showEvent(QShowEvent* e) {
    FormActivate();
    boxes_.Edit1->setFocus(Qt::OtherFocusReason);
    // After the box has settled its new text, which would drop a selection
    // made now.
    QMetaObject::invokeMethod(boxes_.Edit1, &QLineEdit::selectAll, Qt::QueuedConnection);
    QDialog::showEvent(e);
}

bool OrbitEditDialog::edit(ORBIT_element& r) {
    element = &r;
    return exec() == QDialog::Accepted;
}

void OrbitEditDialog::FormActivate() {
    const ORBIT_element& r = *element;
    show_text(boxes_.Edit1, r.name, sizeof r.name);
    if (boxes_.Edit11) show_text(boxes_.Edit11, r.designation, sizeof r.designation);
    show_value(boxes_.Edit2, size_.shown(r), "%.6f");
    show_value(boxes_.Edit3, r.eccentricity, "%.6f");
    show_value(boxes_.Edit4, r.perihelion_argument * radians_to_degrees, "%.6f");
    show_value(boxes_.Edit5, r.inclination * radians_to_degrees, "%.6f");
    show_value(boxes_.Edit6, r.ascending_node * radians_to_degrees, "%.6f");
    show_value(boxes_.Edit7, r.mean_anomaly * radians_to_degrees, "%.6f");
    show_value(boxes_.Edit8, r.epoch, "%.6f");
    show_value(boxes_.Edit9, r.magnitude_h, "%.2f");
    show_value(boxes_.Edit10, r.magnitude_g, "%.2f");
}

void OrbitEditDialog::Button1Click() {
    // A character the files cannot hold would be stored as "?": the user
    // replaces it first.
    for (QLineEdit* box : {boxes_.Edit1, boxes_.Edit11}) {
        if (box != nullptr && !is_latin1(box->text())) {
            platform::message_box(
                "Only Latin-1 characters can be stored: please replace the others.", "Error",
                platform::MessageButtons::Ok);
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return;
        }
    }
    ORBIT_element& r = *element;
    store_text(r.name, sizeof r.name, boxes_.Edit1);
    if (boxes_.Edit11) {
        store_text(r.designation, sizeof r.designation, boxes_.Edit11);
        r.number = decimal_int(r.designation);
    }
    r.eccentricity = box_value(boxes_.Edit3);
    r.semi_major_axis = size_.stored(box_value(boxes_.Edit2), r.eccentricity);
    r.perihelion_argument = box_value(boxes_.Edit4) * degrees_to_radians;
    r.inclination = box_value(boxes_.Edit5) * degrees_to_radians;
    r.ascending_node = box_value(boxes_.Edit6) * degrees_to_radians;
    r.mean_anomaly = box_value(boxes_.Edit7) * degrees_to_radians;
    r.epoch = box_value(boxes_.Edit8);
    r.magnitude_h = static_cast<float>(box_value(boxes_.Edit9));
    r.magnitude_g = static_cast<float>(box_value(boxes_.Edit10));
    accept();
}
