#pragma once
// The asteroid catalogue window: as the comet window, on "asteroid.dat", with
// several rows selectable at once (Delete removes them all, Modify edits the
// first).

#include <QDialog>

#include "ui_asteroid_form.h"

class OwnerDataModel;

class TAsteroidOrbits final : public QDialog, public Ui::TAsteroidOrbits {
    Q_OBJECT
  public:
    explicit TAsteroidOrbits(QWidget* parent = nullptr);

    // Reloads "asteroid.dat" and sets the list's count.
    void FormActivate();
    // The caption of the list's row index.
    QString ListView1Data(int index) const;
    void Button1Click();  // Add
    void Button2Click();  // Modify
    void Button3Click();  // Delete
    void Button4Click();  // import from Orinda
    void Button5Click();  // import from an MPC file

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    OwnerDataModel* model_;
    void refresh_list();
};

extern TAsteroidOrbits* AsteroidOrbits;
