#include "asteroid_orbit.h"

#include "text/decimal_text.h"
#include "catalogues/orbit_editing.h"
#include "catalogues/orbit_window_parts.h"

TAsteroidOrbit* AsteroidOrbit = nullptr;

TAsteroidOrbit::TAsteroidOrbit(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    connect(Button1, &QPushButton::clicked, this, &TAsteroidOrbit::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Filled when shown, as the comet dialog is.
void TAsteroidOrbit::showEvent(QShowEvent* e) {
    FormActivate();
    QDialog::showEvent(e);
}

void TAsteroidOrbit::FormActivate() {
    Edit1->setText(record_text(element->name, sizeof element->name));
    Edit11->setText(record_text(element->designation, sizeof element->designation));
    show_value(Edit2, element->semi_major_axis, "%.6f");
    show_value(Edit3, element->eccentricity, "%.6f");
    show_value(Edit4, element->perihelion_argument * radians_to_degrees, "%.6f");
    show_value(Edit5, element->inclination * radians_to_degrees, "%.6f");
    show_value(Edit6, element->ascending_node * radians_to_degrees, "%.6f");
    show_value(Edit7, element->mean_anomaly * radians_to_degrees, "%.6f");
    show_value(Edit8, element->epoch, "%.6f");
    show_value(Edit9, element->magnitude_h, "%.2f");
    show_value(Edit10, element->magnitude_g, "%.2f");
}

void TAsteroidOrbit::Button1Click() {
    set_record_text(element->name, sizeof element->name, box_record_text(Edit1));
    set_record_text(element->designation, sizeof element->designation, box_record_text(Edit11));
    element->number = decimal_int(element->designation);
    element->semi_major_axis = box_value(Edit2);
    element->eccentricity = box_value(Edit3);
    element->perihelion_argument = box_value(Edit4) * degrees_to_radians;
    element->inclination = box_value(Edit5) * degrees_to_radians;
    element->ascending_node = box_value(Edit6) * degrees_to_radians;
    element->mean_anomaly = box_value(Edit7) * degrees_to_radians;
    element->epoch = box_value(Edit8);
    element->magnitude_h = static_cast<float>(box_value(Edit9));
    element->magnitude_g = static_cast<float>(box_value(Edit10));
    accept();
}
