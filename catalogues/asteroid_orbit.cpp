#include "asteroid_orbit.h"

#include "catalogues/orbit_editing.h"
#include "catalogues/orbit_window_parts.h"
#include "text/decimal_text.h"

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
    show_shared_elements(*this, *element);
    Edit11->setText(record_text(element->designation, sizeof element->designation));
    show_value(Edit2, element->semi_major_axis, "%.6f");
}

void TAsteroidOrbit::Button1Click() {
    store_shared_elements(*this, *element);
    set_record_text(element->designation, sizeof element->designation, box_record_text(Edit11));
    element->number = decimal_int(element->designation);
    element->semi_major_axis = box_value(Edit2);
    accept();
}
