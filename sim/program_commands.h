#pragma once
// What the controller program and the low-level program both answer: the
// speed switch ("#:SB%d#"), a remote shell line ("#:system0...#") and the
// file commands.

#include <functional>
#include <string>

#include "sim/controller_options.h"
#include "sim/root_folder.h"
#include "sim/shell_interpreter.h"
#include "sim/transcript.h"

namespace sim {

class Connections;
struct Session;

class ProgramCommands {
  public:
    using Apply = std::function<void(ShellResult::Action)>;

    ProgramCommands(const ControllerOptions& options, RootFolder& files, ShellInterpreter& shell,
                    Transcript& transcript, Connections& connections, Apply apply);

    // code_text: what follows "SB".
    void speed_switch(Session& s, const std::string& code_text);
    // line: what follows "system0".
    void system_line(Session& s, const std::string& line);
    // Answers a file command; anything else stays unanswered.
    void file_command(Session& s, const std::string& verb);

  private:
    const ControllerOptions& options_;
    RootFolder& files_;
    ShellInterpreter& shell_;
    Transcript& transcript_;
    Connections& connections_;
    Apply apply_;

    bool unanswered_shell_line(const std::string& line) const;
};

}  // namespace sim
