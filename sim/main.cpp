// controlbox-sim: a stand-in for the mount's control box, for tests and try-outs.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "sim/command_line.h"
#include "sim/control_box_host.h"

namespace {

// The handler only sets this sig_atomic_t flag, and the event loop polls it, since Qt calls must
// not run inside a signal handler.
volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) {
    stop_requested = 1;
}

int fail(const QString& message) {
    std::fprintf(stderr, "controlbox-sim: %s\n", qPrintable(message));
    // Every start-up failure exits with status 2.
    return 2;
}

// Runs the event loop until SIGINT or SIGTERM, or until standard input
// closes when exit_with_stdin is set; gives the loop's exit status.
int run_until_stopped(bool exit_with_stdin) {
    // Plain C handlers are installed; their only work is setting the flag.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    QTimer stop_check;
    // The timer checks the flag every 50 ms, so a stop takes effect within about one tick.
    QObject::connect(&stop_check, &QTimer::timeout, QCoreApplication::instance(), [] {
        if (stop_requested != 0) QCoreApplication::quit();
    });
    stop_check.start(50);
    std::unique_ptr<QSocketNotifier> stdin_watch;
    if (exit_with_stdin) {
        // The notifier fires when stdin is readable, and end of file counts as readable.
        stdin_watch = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdin_watch.get(), &QSocketNotifier::activated,
                         QCoreApplication::instance(), [] {
                             char buffer[256];
                             // A read of 0 (end of file) or an error ends the loop; any data that
                             // was read is thrown away.
                             if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                                 QCoreApplication::quit();
                         });
    }
    // quit() ends the loop with status 0, which becomes the process's exit status.
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("controlbox-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays the mount's control box: the controller program on TCP ports 3490 (commands) and "
        "3494 "
        "(data channel), the low-level program on TCP port 3493, and the serial line on a "
        "pseudo-terminal whose path is printed as \"serial <path>\". It keeps its files below the "
        "root folder, answers from them, and records every command it receives.\n"
        "When it is ready it prints \"ready\". SIGINT or SIGTERM ends it.");
    parser.addHelpOption();
    sim::add_program_options(parser);
    parser.process(app);
    sim::ProgramOptions options;
    // A non-empty error text from read_program_options ends the run before the host starts.
    if (const QString error = sim::read_program_options(parser, options); !error.isEmpty())
        return fail(error);

    sim::ControlBoxHost host(options.controller, options.host);
    if (!host.start()) return fail(QString::fromStdString(host.error()));
    // The serial device path is printed before "ready", so a reader waiting for "ready" already
    // has it.
    if (options.host.serial) std::printf("serial %s\n", host.serial_device().c_str());
    std::printf("ready\n");
    // The flush lets a parent reading through a pipe see the lines at once instead of when the
    // buffer fills.
    std::fflush(stdout);

    const int status = run_until_stopped(options.exit_with_stdin);
    host.finish();
    return status;
}
