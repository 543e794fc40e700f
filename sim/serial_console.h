#pragma once
// The serial console that "#:TERMINAL#" opens: a login at 57600 bps, root's
// password, then a shell prompt for typed lines.

#include <cstdint>
#include <functional>
#include <string>

#include "sim/controller_options.h"
#include "sim/shell_interpreter.h"
#include "sim/transcript.h"

namespace sim {

class Connections;
struct Session;

// The console on the serial line.
struct ConsoleState {
    enum class Step { Off, User, Password, Shell };
    Step step = Step::Off;
    std::string typed;
    std::string user;
    std::string cwd = "/";
};

class SerialConsole {
  public:
    using Apply = std::function<void(ShellResult::Action)>;

    SerialConsole(const ControllerOptions& options, ShellInterpreter& shell, Transcript& transcript,
                  Connections& connections, Apply apply);

    // "#:TERMINAL#" on the serial line.
    void open(Session& s);
    static bool is_open(const Session& s);
    void receive(Session& s, std::uint8_t byte);

  private:
    const ControllerOptions& options_;
    ShellInterpreter& shell_;
    Transcript& transcript_;
    Connections& connections_;
    Apply apply_;

    void line(Session& s, const std::string& text);
};

}  // namespace sim
