// Program entry: the application object, the windows in their fixed order,
// and the message loop. An exception that escapes is shown to the user and
// the program still ends with 0; a write past a file-size limit fails and is
// reported by its save rather than ending the program.

#include <exception>

#include "app/application.h"
#include "app/windows.h"
#include "platform/process_signals.h"

int main(int argc, char** argv) {
    platform::ignore_file_size_signal();
    Application app(argc, argv);
    try {
        create_windows();
        Application::exec();
    } catch (const std::exception& e) {
        Application::show_exception(e.what());
    } catch (...) {
        Application::show_exception("Unknown error");
    }
    return 0;
}
