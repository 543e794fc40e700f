#pragma once
// The comet edit dialog: Edit2 is the perihelion distance q. Its member
// element and its handlers (FormActivate, Button1Click) are the edit
// dialog's.

#include "catalogues/orbit_edit_dialog.h"
#include "ui_comet_orbit.h"

class TCometOrbit final : public OrbitEditDialog, public Ui::TCometOrbit {
    Q_OBJECT
  public:
    explicit TCometOrbit(QWidget* parent = nullptr);
};

extern TCometOrbit* CometOrbit;
