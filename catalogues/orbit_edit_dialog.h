#pragma once
// What the comet and asteroid edit dialogs are: a record shown in edit boxes
// and, on OK, stored back from them. Both show the name, e, the argument of
// perihelion, the inclination, the node and M in degrees, the epoch and the
// two magnitude parameters alike; Edit2 is q for comets and a for asteroids,
// and only the asteroid dialog has a designation box.

#include <QDialog>

#include "catalogues/orbit_catalogue.h"

class QLineEdit;
class QPushButton;

class OrbitEditDialog : public QDialog {
  public:
    // The record shown and edited; the caller points it at a working copy
    // before every showing, and the dialog owns nothing.
    ORBIT_element* element = nullptr;

    // The handlers of both dialogs, after the controls of their forms.
    // Fills the boxes from element.
    void FormActivate();
    // "OK": element takes the boxes' values, then the dialog closes with OK.
    void Button1Click();

    // Shows the dialog modally on r; true when it ended with OK.
    bool edit(ORBIT_element& r);

  protected:
    explicit OrbitEditDialog(QWidget* parent);

    // The edit boxes of the dialog's form; Edit11, the designation, may be
    // missing.
    struct Boxes {
        QLineEdit* Edit1;
        QLineEdit* Edit2;
        QLineEdit* Edit3;
        QLineEdit* Edit4;
        QLineEdit* Edit5;
        QLineEdit* Edit6;
        QLineEdit* Edit7;
        QLineEdit* Edit8;
        QLineEdit* Edit9;
        QLineEdit* Edit10;
        QLineEdit* Edit11;
    };
    // What Edit2 shows of a record, and the semi-major axis it stores for the
    // typed value and the newly stored eccentricity.
    struct SizeBox {
        double (*shown)(const ORBIT_element& r);
        double (*stored)(double typed, double eccentricity);
    };
    // Takes the controls and connects "OK" and "Cancel", once the form is
    // built.
    void attach(const Boxes& boxes, SizeBox size, QPushButton* ok, QPushButton* cancel);

    void showEvent(QShowEvent* e) override;

  private:
    Boxes boxes_{};
    SizeBox size_{};
};
