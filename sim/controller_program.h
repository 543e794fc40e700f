#pragma once
// The controller program's command set: identity and version queries, the
// speed switch and shell lines, the three uploads, the serial console, and
// the reboot.

#include <functional>
#include <string>

#include "sim/controller_options.h"
#include "sim/shell_interpreter.h"
#include "sim/transcript.h"

namespace sim {

class BlockUpload;
class BoxPower;
class Connections;
class ProgramCommands;
class SerialConsole;
class StreamUpload;
struct Session;

class ControllerProgram {
  public:
    using Apply = std::function<void(ShellResult::Action)>;

    struct Parts {
        const ControllerOptions& options;
        const BoxPower& power;
        Transcript& transcript;
        Connections& connections;
        ProgramCommands& commands;
        BlockUpload& block_upload;
        StreamUpload& stream_upload;
        SerialConsole& console;
    };

    ControllerProgram(Parts parts, Apply apply) : p_(parts), apply_(std::move(apply)) {}

    // verb: the command without its leading '#' and ':' and its closing '#'.
    void command(Session& s, const std::string& verb);

  private:
    Parts p_;
    Apply apply_;
};

}  // namespace sim
