#pragma once
// A small interpreter of the shell lines the program sends to the controller
// (remote shell and serial console). It acts on the controller's root folder
// only; nothing ever reaches the host's shell. Lines it does not know are
// answered as successful and left for the transcript to show.

#include <string>

#include "sim/root_folder.h"

namespace sim {

struct ShellResult {
    // What the line asks of the controller beyond its files.
    enum class Action { None, Reboot, RestartProgram };
    int status = 0;
    Action action = Action::None;
    bool known = true;  // false: the line was not understood and did nothing
};

class ShellInterpreter {
  public:
    explicit ShellInterpreter(RootFolder& files) : files_(files) {}

    // Runs one line; cwd (a controller path) is the shell's working folder
    // and changes with "cd".
    ShellResult run(const std::string& line, std::string& cwd);

    // The program's log-rotation line, which is recognised whole.
    static const std::string& log_rotation_line();

  private:
    RootFolder& files_;
    ShellResult rotate_logs();
};

}  // namespace sim
