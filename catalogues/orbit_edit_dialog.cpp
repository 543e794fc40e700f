#include "catalogues/orbit_edit_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <string>

#include "catalogues/orbit_editing.h"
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

// Record texts are single-byte text on the controller.
void show_text(QLineEdit* box, const char* field, std::size_t size) {
    box->setText(QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size))));
}

void store_text(char* field, std::size_t size, const QLineEdit* box) {
    set_record_text(field, size, box->text().toLatin1().toStdString());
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
void OrbitEditDialog::showEvent(QShowEvent* e) {
    FormActivate();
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
