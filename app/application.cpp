#include "app/application.h"

#include <clocale>
#include <exception>

#include "platform/dialogs.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The application's name only: a display name would be appended to every
    // window's and message box's title ("Warning — Zanterv2").
    setApplicationName("Zanterv2");
    // Qt takes the whole locale from the environment; numbers in the files the
    // program reads and writes always use a decimal point.
    std::setlocale(LC_NUMERIC, "C");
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
