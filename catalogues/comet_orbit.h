#pragma once
// The comet edit dialog: shows the record that element points at in ten edit
// boxes and, on OK, stores the boxes back into it. The caller points element
// at a working copy before every showing; the dialog owns nothing.

#include <QDialog>

#include "catalogues/orbit_catalogue.h"
#include "ui_comet_orbit.h"

class TCometOrbit final : public QDialog, public Ui::TCometOrbit {
    Q_OBJECT
  public:
    explicit TCometOrbit(QWidget* parent = nullptr);

    ORBIT_element* element = nullptr;

    // Fills the boxes from element.
    void FormActivate();
    // "OK": element takes the boxes' values, then the dialog closes with OK.
    void Button1Click();

  protected:
    void showEvent(QShowEvent* e) override;
};

extern TCometOrbit* CometOrbit;
