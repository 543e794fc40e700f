#include "app/application.h"

#include <exception>

#include "platform/dialogs.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Zanterv2");
    setApplicationDisplayName("Zanterv2");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        show_exception(e.what());
    } catch (...) {
        show_exception("Unknown error");
    }
    return false;
}

void Application::show_exception(const std::string& what) {
    platform::message_box(what, "Zanterv2", platform::MessageButtons::Ok);
}
