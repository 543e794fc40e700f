#pragma once
// The asteroid catalogue window on "asteroid.dat", with several rows
// selectable at once (Delete removes them all, Modify edits the first). Its
// handlers (FormActivate, ListView1Data, Button1Click to Button5Click) are the
// catalogue window's.

#include "catalogues/orbit_catalogue_window.h"
#include "ui_asteroid_form.h"

class TAsteroidOrbits final : public OrbitCatalogueWindow, public Ui::TAsteroidOrbits {
    Q_OBJECT
  public:
    explicit TAsteroidOrbits(QWidget* parent = nullptr);
};

extern TAsteroidOrbits* AsteroidOrbits;
