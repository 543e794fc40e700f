#pragma once
// The comet catalogue window: the catalogue as a list, Add / Modify / Delete
// through the comet edit dialog, and imports from the planetarium program's
// table or from a Minor Planet Center file. Every change is saved at once to
// "comet.dat".

#include <QDialog>

#include "ui_comet_form.h"

class OwnerDataModel;

class TCometOrbits final : public QDialog, public Ui::TCometOrbits {
    Q_OBJECT
  public:
    explicit TCometOrbits(QWidget* parent = nullptr);

    // Reloads "comet.dat" and sets the list's count.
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

extern TCometOrbits* CometOrbits;
