#pragma once
// The UTC / Earth rotation window: shows which UTC data are in effect and
// imports new ones from the observatory's finals.data and tai-utc.dat, which
// become "user_utc.bin", the file the update sends to the controller.

#include <QDialog>

#include "ui_utc_form.h"

class TForm2 final : public QDialog, public Ui::TForm2 {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Fills the grid from "user_utc.bin", or from "utc.bin" when its last
    // observation is later; false when the grid says that no user data are
    // loaded ("utc.bin" alone is never shown).
    bool ShowCurrentUtcData();

    void FormCreate();
    void FormActivate();
    // The import of finals.data and tai-utc.dat chosen by the user.
    void Button1Click();
    void Button2Click();

  signals:
    // A new "user_utc.bin" is in place and shown; sent before the success box
    // so that the window's owner shows the new date while the box is open.
    void UserDataChanged();

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};

extern TForm2* Form2;
