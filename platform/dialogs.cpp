/*
 * Shows message boxes and file-open dialogs through Qt, parented to the active window. dialogs()
 * returns a test-installed implementation when one is set, otherwise the Qt one, which is built on
 * first use.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {
namespace {

class QtDialogs final : public Dialogs {
  public:
    MessageAnswer message_box(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override {
        // A box on the stack run by exec() is modal and blocks until the user answers.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        switch (buttons) {
            case MessageButtons::Ok:
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case MessageButtons::YesNo:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            case MessageButtons::YesNoCancel:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
        }
        switch (box.exec()) {
            case QMessageBox::Yes:
                return MessageAnswer::Yes;
            case QMessageBox::No:
                return MessageAnswer::No;
            case QMessageBox::Ok:
                return MessageAnswer::Ok;
            // Any other result of exec answers Cancel.
            default:
                return MessageAnswer::Cancel;
        }
    }

    std::optional<std::string> open_file(const OpenFileRequest& request) override {
        const QString chosen = QFileDialog::getOpenFileName(
            QApplication::activeWindow(), QString::fromStdString(request.title),
            QString::fromStdString(request.file_name), QString::fromStdString(request.filter));
        // Qt returns an empty name when the user cancels, which becomes no value.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    }
};

QtDialogs& real_dialogs() {
    static QtDialogs instance;
    return instance;
}

Dialogs* installed = nullptr;

}  // namespace

Dialogs& dialogs() {
    return installed != nullptr ? *installed : real_dialogs();
}

// The dialogs are not owned; nullptr puts the Qt ones back.
void set_dialogs(Dialogs* d) {
    installed = d;
}

}  // namespace platform
