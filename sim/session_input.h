#pragma once
// Bytes in on each connection: what a data connection brings goes to the
// stream, typed lines to the serial console, answer frames to a block upload,
// and everything else through the command framing to the program that serves
// the connection. Bytes on the serial line at another speed than the box's,
// or while it is down, are lost.

#include <cstdint>
#include <string>

#include "sim/controller_options.h"
#include "sim/session.h"
#include "sim/transcript.h"

namespace sim {

class BlockUpload;
class BoxPower;
class Connections;
class ControllerProgram;
class LowLevelProgram;
class SerialConsole;
class StreamUpload;

class SessionInput {
  public:
    struct Parts {
        const ControllerOptions& options;
        const BoxPower& power;
        Transcript& transcript;
        Connections& connections;
        BlockUpload& block_upload;
        StreamUpload& stream_upload;
        SerialConsole& console;
        ControllerProgram& program;
        LowLevelProgram& low_level;
    };

    explicit SessionInput(Parts parts) : p_(parts) {}

    // sender_bps: the program's speed on the serial line; not used for TCP.
    void feed(ConnectionId id, const std::string& bytes, std::uint32_t sender_bps);

  private:
    Parts p_;

    void command_byte(Session& s, std::uint8_t byte);
    void probe(Session& s);
    void dispatch(Session& s, const std::string& full);
    bool silent(const std::string& verb) const;
    // The command stands where an access code goes, whether or not it is the
    // right one.
    bool access_code_place(const Session& s, const std::string& verb, bool low_level) const;
};

}  // namespace sim
