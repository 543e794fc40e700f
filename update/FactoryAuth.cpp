/*
 * Runs the factory authorization dialog. OK accepts only an exact match with
 * platform::factory_authorization_code(), Cancel rejects, and done() empties the entry on every
 * close.
 */
#include "update/FactoryAuth.h"

#include <QScreen>

#include "platform/program_state.h"
#include "platform/settings.h"

TFactoryAuthorizationForm* FactoryAuthorizationForm = nullptr;
const platform::StartValues start_values(FactoryAuthorizationForm);

bool is_factory_authorization_code_valid(const std::string& text) {
    return text == platform::factory_authorization_code();
}

TFactoryAuthorizationForm::TFactoryAuthorizationForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // The dialog keeps its designed size.
    setFixedSize(size());
    connect(Button1, &QPushButton::clicked, this, &TFactoryAuthorizationForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFactoryAuthorizationForm::Button1Click() {
    if (is_factory_authorization_code_valid(Edit1->text().toStdString())) {
        accept();
        return;
    }
    // A wrong code keeps the dialog open, with an empty, focused entry for the next try.
    Label2->setText("The authorization code is invalid, please retry");
    Edit1->clear();
    Edit1->setFocus();
}

void TFactoryAuthorizationForm::done(int result) {
    Edit1->clear();
    QDialog::done(result);
}

void TFactoryAuthorizationForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the screen rather than on the main window.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    // Focus goes to the entry so the code can be typed at once.
    Edit1->setFocus();
}
