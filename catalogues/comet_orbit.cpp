#include "comet_orbit.h"

#include "catalogues/orbit_editing.h"
#include "catalogues/orbit_window_parts.h"

TCometOrbit* CometOrbit = nullptr;

TCometOrbit::TCometOrbit(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    connect(Button1, &QPushButton::clicked, this, &TCometOrbit::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog is modal: it becomes the active window only when it is shown, so
// the boxes are filled then, and never again over what the user is typing.
void TCometOrbit::showEvent(QShowEvent* e) {
    FormActivate();
    QDialog::showEvent(e);
}

void TCometOrbit::FormActivate() {
    Edit1->setText(record_text(element->name, sizeof element->name));
    show_value(Edit2, perihelion_distance(*element), "%.6f");
    show_value(Edit3, element->eccentricity, "%.6f");
    show_value(Edit4, element->perihelion_argument * radians_to_degrees, "%.6f");
    show_value(Edit5, element->inclination * radians_to_degrees, "%.6f");
    show_value(Edit6, element->ascending_node * radians_to_degrees, "%.6f");
    show_value(Edit7, element->mean_anomaly * radians_to_degrees, "%.6f");
    show_value(Edit8, element->epoch, "%.6f");
    show_value(Edit9, element->magnitude_h, "%.2f");
    show_value(Edit10, element->magnitude_g, "%.2f");
}

void TCometOrbit::Button1Click() {
    set_record_text(element->name, sizeof element->name, box_record_text(Edit1));
    element->eccentricity = box_value(Edit3);
    element->semi_major_axis = semi_major_axis_for(box_value(Edit2), element->eccentricity);
    element->perihelion_argument = box_value(Edit4) * degrees_to_radians;
    element->inclination = box_value(Edit5) * degrees_to_radians;
    element->ascending_node = box_value(Edit6) * degrees_to_radians;
    element->mean_anomaly = box_value(Edit7) * degrees_to_radians;
    element->epoch = box_value(Edit8);
    element->magnitude_h = static_cast<float>(box_value(Edit9));
    element->magnitude_g = static_cast<float>(box_value(Edit10));
    accept();
}
