#pragma once
// The controller stand-in's core: the control box's controller program,
// low-level program, remote shell, serial console and file store. It is fed
// the bytes that arrive on each connection and the passing of time (read from
// the platform clock), and hands the bytes it answers to its transport, so
// the same behaviour runs over real TCP and a pseudo-terminal or over the
// platform's fake ports under a fake clock.
//
// The Controller owns the box's parts and wires them; each plays one role:
//   BoxPower           power, reboots and which program runs
//   Connections        the serial line and the TCP connections, and the transport's hooks
//   SessionInput       bytes in on each connection, through the CommandFraming
//   ControllerProgram  the controller program's command set
//   LowLevelProgram    the low-level program's command set
//   ProgramCommands    the speed switch, shell lines and file commands both programs answer
//   BlockUpload, StreamUpload  the controller's side of those uploads
//   answer_file_command  the file commands, the command-channel upload's side among them
//   SerialConsole      the login and shell on the serial line

#include <cstdint>
#include <string>
#include <utility>

#include "sim/block_upload.h"
#include "sim/box_power.h"
#include "sim/connections.h"
#include "sim/controller_options.h"
#include "sim/controller_program.h"
#include "sim/low_level_program.h"
#include "sim/program_commands.h"
#include "sim/root_folder.h"
#include "sim/serial_console.h"
#include "sim/session_input.h"
#include "sim/shell_interpreter.h"
#include "sim/stream_upload.h"
#include "sim/transcript.h"

namespace sim {

// TCP ports of the control box.
constexpr int command_port = 3490;
constexpr int data_port = 3494;
constexpr int low_level_port = 3493;
int tcp_port_of(Channel channel);

class Controller {
  public:
    using ConnectionId = sim::ConnectionId;
    static constexpr ConnectionId serial_connection = sim::serial_connection;
    using Phase = BoxPhase;
    using Output = Connections::Output;

    explicit Controller(ControllerOptions options);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Set before power_on.
    void set_output(Output output) { connections_.set_output(std::move(output)); }
    // Switches the box on: the low-level window first (when there is one), then the controller
    // program.
    void power_on();
    // Drops every connection, stays silent for a while, then boots again.
    void reboot();

    // A TCP connection arrives on a port; -1 when that port does not listen now.
    ConnectionId accept(Channel port);
    // Bytes from the far end of a TCP connection.
    void receive(ConnectionId id, const std::string& bytes);
    // Bytes on the serial line, sent by the program at sender_bps; bytes sent at
    // another speed than the controller's are lost, as on a real line.
    void receive_serial(const std::string& bytes, std::uint32_t sender_bps);
    // The far end closed a TCP connection.
    void disconnected(ConnectionId id);
    // Lets time pass: reboots end, windows close, unanswered requests are asked again.
    void poll();

    bool listening(Channel port) const { return power_.listening(port); }
    std::uint32_t serial_bps() const { return connections_.serial_bps(); }
    Phase phase() const { return power_.phase(); }
    // "/belvekem/belvekem" or "/belvekem/belvekem.backup".
    std::string running_program() const { return power_.running_program(); }
    // The version named on the first line of the running program's file, else the option's.
    std::string firmware_version() const { return power_.firmware_version(); }
    Transcript& transcript() { return transcript_; }
    RootFolder& files() { return files_; }

  private:
    ControllerOptions options_;
    RootFolder files_;
    ShellInterpreter shell_;
    Transcript transcript_;
    Connections connections_;
    BoxPower power_;
    BlockUpload block_upload_;
    StreamUpload stream_upload_;
    SerialConsole console_;
    ProgramCommands commands_;
    ControllerProgram program_;
    LowLevelProgram low_level_;
    SessionInput input_;

    void boot();
    void open_low_level_window();
    void start_program();
    void drop_connections();
    void reset_serial();
    // Writes down what a closing connection leaves: its noise and its upload.
    void close_session(Session& s);
    void apply(ShellResult::Action action);
};

}  // namespace sim
