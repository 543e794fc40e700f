#pragma once
// The comet catalogue window on "comet.dat", with one row selectable at a
// time. Its handlers (FormActivate, ListView1Data, Button1Click to
// Button5Click) are the catalogue window's.

#include "catalogues/orbit_catalogue_window.h"
#include "ui_comet_form.h"

class TCometOrbits final : public OrbitCatalogueWindow, public Ui::TCometOrbits {
    Q_OBJECT
  public:
    explicit TCometOrbits(QWidget* parent = nullptr);
};

extern TCometOrbits* CometOrbits;
