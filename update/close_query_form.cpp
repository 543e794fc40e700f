/*
 * Non-modal exit confirmation. "Yes" sets exit_allowed and transfer_abort_requested, closes the
 * dialog, then asks the main window to close again; "No" only closes the dialog.
 */
#include "update/close_query_form.h"

#include "link/transfer_abort.h"
#include "platform/program_state.h"
#include "update/UpdaterMain.h"

TCloseQueryForm* CloseQueryForm = nullptr;
const platform::StartValues start_values(CloseQueryForm);

TCloseQueryForm::TCloseQueryForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setFixedSize(size());
    setModal(false);
    connect(Button1, &QPushButton::clicked, this, &TCloseQueryForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TCloseQueryForm::Button2Click);
}

void TCloseQueryForm::Button1Click() {
    // Both flags are set before Form1->close(), so that close request runs with them already set.
    exit_allowed = true;
    transfer_abort_requested = true;
    close();
    if (Form1 != nullptr) Form1->close();
}

void TCloseQueryForm::Button2Click() {
    close();
}
