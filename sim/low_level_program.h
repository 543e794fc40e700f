#pragma once
// The low-level program's command set: it serves a connection once that
// connection sent the access code, then answers ":GVN#" with its own replies,
// the product tag, the speed switch, shell lines and the file commands.

#include <cstddef>
#include <string>

#include "sim/controller_options.h"
#include "sim/transcript.h"

namespace sim {

class BoxPower;
class Connections;
class ProgramCommands;
struct Session;

class LowLevelProgram {
  public:
    LowLevelProgram(const ControllerOptions& options, BoxPower& power, Transcript& transcript,
                    Connections& connections, ProgramCommands& commands)
        : options_(options),
          power_(power),
          transcript_(transcript),
          connections_(connections),
          commands_(commands) {}

    // verb: the command without its leading '#' and ':' and its closing '#'.
    void command(Session& s, const std::string& verb);

  private:
    const ControllerOptions& options_;
    BoxPower& power_;
    Transcript& transcript_;
    Connections& connections_;
    ProgramCommands& commands_;
    std::size_t version_replies_sent_ = 0;
};

}  // namespace sim
