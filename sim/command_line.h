#pragma once
// The command line of controlbox-sim: every option, its help text and the
// setting it makes, in one table.

#include <QString>

#include "sim/control_box_host.h"
#include "sim/controller_options.h"

class QCommandLineParser;

namespace sim {

struct ProgramOptions {
    ControllerOptions controller;
    HostOptions host;
    // End when standard input closes.
    bool exit_with_stdin = false;
};

// Declares every option, in the order the help text lists them.
void add_program_options(QCommandLineParser& parser);

// Takes the parsed options into out, in the order of the table; the message
// for the first one that cannot be taken, else empty.
QString read_program_options(const QCommandLineParser& parser, ProgramOptions& out);

}  // namespace sim
