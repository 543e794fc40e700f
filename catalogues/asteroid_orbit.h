#pragma once
// The asteroid edit dialog: as the comet dialog, with the designation
// ("Number") and the semi-major axis itself in place of q.

#include <QDialog>

#include "catalogues/orbit_catalogue.h"
#include "ui_asteroid_orbit.h"

class TAsteroidOrbit final : public QDialog, public Ui::TAsteroidOrbit {
    Q_OBJECT
  public:
    explicit TAsteroidOrbit(QWidget* parent = nullptr);

    ORBIT_element* element = nullptr;

    // Fills the boxes from element.
    void FormActivate();
    // "OK": element takes the boxes' values, then the dialog closes with OK.
    void Button1Click();

  protected:
    void showEvent(QShowEvent* e) override;
};

extern TAsteroidOrbit* AsteroidOrbit;
