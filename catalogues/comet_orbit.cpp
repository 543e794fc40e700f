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
    show_shared_elements(*this, *element);
    show_value(Edit2, perihelion_distance(*element), "%.6f");
}

void TCometOrbit::Button1Click() {
    store_shared_elements(*this, *element);
    element->semi_major_axis = semi_major_axis_for(box_value(Edit2), element->eccentricity);
    accept();
}
