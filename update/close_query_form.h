#pragma once
// The exit confirmation: shown without blocking when the main window is asked
// to close during an unfinished update, so that a running update goes on
// while the user decides.

#include <QDialog>

#include "ui_close_query_form.h"

class TCloseQueryForm final : public QDialog, public Ui::TCloseQueryForm {
    Q_OBJECT
  public:
    explicit TCloseQueryForm(QWidget* parent = nullptr);

    // "&Yes": both stop flags set, the dialog closed, the main window asked again.
    void Button1Click();
    // "&No": the dialog closed, nothing else.
    void Button2Click();
};

extern TCloseQueryForm* CloseQueryForm;
