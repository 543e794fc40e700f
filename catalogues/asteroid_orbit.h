#pragma once
// The asteroid edit dialog: the designation ("Number") in Edit11, and the
// semi-major axis itself in Edit2. Its member element and its handlers
// (FormActivate, Button1Click) are the edit dialog's.

#include "catalogues/orbit_edit_dialog.h"
#include "ui_asteroid_orbit.h"

class TAsteroidOrbit final : public OrbitEditDialog, public Ui::TAsteroidOrbit {
    Q_OBJECT
  public:
    explicit TAsteroidOrbit(QWidget* parent = nullptr);
};

extern TAsteroidOrbit* AsteroidOrbit;
