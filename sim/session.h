#pragma once
// One connection to the box, the serial line or a TCP connection, with what
// each role keeps about it: the command framing, the low-level program's
// lock, a block upload, the serial console and the stream's data channel.

#include "sim/block_upload.h"
#include "sim/command_framing.h"
#include "sim/serial_console.h"
#include "sim/transcript.h"

namespace sim {

using ConnectionId = int;
// The serial line is always there, as connection 0.
constexpr ConnectionId serial_connection = 0;

struct Session {
    Session(ConnectionId i, Channel c) : id(i), channel(c) {}
    ConnectionId id;
    Channel channel;

    CommandFraming framing;
    // The low-level program serves a connection once it has its access code.
    bool unlocked = false;
    BlockUploadState upload;
    ConsoleState console;
    // Data channel bound to the announced stream.
    bool streaming = false;
};

}  // namespace sim
