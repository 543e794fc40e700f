#pragma once
// The factory authorization dialog: the gate to the factory configuration.
// Only the code of the setting "factory_authorization_code" lets it end with
// OK; the code typed is never kept, logged or shown.

#include <QDialog>
#include <string>

#include "ui_FactoryAuth.h"

class TFactoryAuthorizationForm final : public QDialog, public Ui::TFactoryAuthorizationForm {
    Q_OBJECT
  public:
    explicit TFactoryAuthorizationForm(QWidget* parent = nullptr);

    // "OK": closes with OK for the right code, else asks again.
    void Button1Click();
    // Every way out empties the entry box, so no showing starts with a code.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* e) override;
};

// True when text is the accepted code exactly: same length, same characters,
// case counts, nothing trimmed.
bool is_factory_authorization_code_valid(const std::string& text);

extern TFactoryAuthorizationForm* FactoryAuthorizationForm;
