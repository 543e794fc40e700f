/*
 * Wires the box's parts around a shared transcript, file store and connections, and turns
 * transport events and clock time into calls on them. Each entry from the transport polls first,
 * so ended reboots, closed windows and upload timeouts take effect before new bytes are judged.
 * Results of the shell and the programs come back as actions through apply, which reboots the box
 * or restarts the program. Booting goes through the low-level window when one is set, and
 * start_program drops the TCP connections, resets the serial line and opens the command and data
 * ports.
 */
#include "controller.h"

#include <utility>

#include "platform/settings.h"
#include "sim/ticks.h"

namespace sim {

// Serial has no TCP port and gives 0.
int tcp_port_of(Channel channel) {
    switch (channel) {
        case Channel::Command:
            return command_port;
        case Channel::Data:
            return data_port;
        case Channel::LowLevel:
            return low_level_port;
        case Channel::Serial:
            break;
    }
    return 0;
}

namespace {

// An empty root password or access code falls back to the program's settings; given values are
// kept.
ControllerOptions with_settings(ControllerOptions options) {
    if (options.root_password.empty()) options.root_password = platform::root_password();
    if (options.access_code.empty()) options.access_code = platform::low_level_access_code();
    return options;
}

}  // namespace

// Members are built in declaration order, so each part is built after the parts it is handed;
// options_ comes first because the rest read it.
Controller::Controller(ControllerOptions options)
    : options_(with_settings(std::move(options))),
      files_(options_.root),
      shell_(files_),
      connections_(transcript_),
      power_(options_, files_),
      block_upload_(options_, files_, transcript_, connections_, power_),
      stream_upload_(options_, files_, transcript_, connections_),
      console_(options_, shell_, transcript_, connections_,
               [this](ShellResult::Action action) { apply(action); }),
      commands_(options_, files_, shell_, transcript_, connections_,
                [this](ShellResult::Action action) { apply(action); }),
      program_({options_, power_, transcript_, connections_, commands_, block_upload_,
                stream_upload_, console_},
               [this](ShellResult::Action action) { apply(action); }),
      low_level_(options_, power_, transcript_, connections_, commands_),
      input_({options_, power_, transcript_, connections_, block_upload_, stream_upload_, console_,
              program_, low_level_}) {}

void Controller::power_on() {
    transcript_.event(Channel::Serial, "power on");
    boot();
}

// ---- Connections and time ---------------------------------------------------

Controller::ConnectionId Controller::accept(Channel port) {
    poll();
    // Serial never comes through accept; -1 tells the host to abort the socket.
    if (port == Channel::Serial || !listening(port)) return -1;
    const ConnectionId id = connections_.open(port).id;
    transcript_.event(port, "connected");
    return id;
}

void Controller::receive(ConnectionId id, const std::string& bytes) {
    poll();
    if (id == serial_connection || connections_.find(id) == nullptr) return;
    input_.feed(id, bytes, 0);
}

void Controller::receive_serial(const std::string& bytes, std::uint32_t sender_bps) {
    poll();
    input_.feed(serial_connection, bytes, sender_bps);
}

void Controller::disconnected(ConnectionId id) {
    Session* s = connections_.find(id);
    // Noise and block upload are written down, a stream upload this connection carried is
    // abandoned, and only then is the session forgotten.
    if (s == nullptr || id == serial_connection) return;
    close_session(*s);
    if (stream_upload_.carried_by(id)) stream_upload_.abandon("data channel closed");
    transcript_.event(s->channel, "disconnected");
    connections_.erase(id);
}

void Controller::poll() {
    const std::uint32_t t = now();
    // A finished reboot boots again, and a closed low-level window starts the controller program.
    if (power_.reboot_over(t)) boot();
    if (power_.window_over(t)) start_program();
    block_upload_.poll(t);
    stream_upload_.poll(t);
}

void Controller::close_session(Session& s) {
    connections_.flush_noise(s);
    block_upload_.end(s, false);
}

// ---- Power and programs ----------------------------------------------------------

void Controller::reboot() {
    transcript_.event(Channel::Serial, "reboot");
    // Connections are dropped before the serial reset and the silence; all three ports stop
    // listening until the next boot.
    drop_connections();
    reset_serial();
    power_.go_down(now());
    connections_.listen(Channel::Command, false);
    connections_.listen(Channel::Data, false);
    connections_.listen(Channel::LowLevel, false);
}

void Controller::boot() {
    // With a window of 0 ms the controller program starts at once.
    if (options_.low_level_window_ms > 0)
        open_low_level_window();
    else
        start_program();
}

void Controller::open_low_level_window() {
    reset_serial();
    power_.open_low_level_window(now());
    transcript_.event(Channel::LowLevel, "low-level program listening");
    connections_.listen(Channel::LowLevel, true);
}

void Controller::start_program() {
    // Whether it is reached from the window, a reboot or a shell action, the controller program
    // begins with no TCP connections and a fresh serial line.
    drop_connections();
    reset_serial();
    connections_.listen(Channel::LowLevel, false);
    power_.run_program();
    transcript_.event(Channel::Serial, "running " + running_program() + " " + firmware_version());
    connections_.listen(Channel::Command, true);
    connections_.listen(Channel::Data, true);
}

void Controller::drop_connections() {
    // A stream upload does not survive a restart, whichever connection carries it.
    stream_upload_.abandon("controller restarted");
    // tcp_ids gives a copy of the ids, so erasing sessions does not disturb the loop.
    for (ConnectionId id : connections_.tcp_ids()) {
        Session& s = *connections_.find(id);
        close_session(s);
        transcript_.event(s.channel, "dropped");
        // The session is erased before the transport is told, so a disconnected report that still
        // arrives finds no session.
        connections_.erase(id);
        connections_.drop(id);
    }
}

void Controller::reset_serial() {
    // The old serial session's noise and block upload are written down before the fresh session
    // replaces it.
    close_session(connections_.serial());
    connections_.reset_serial();
}

void Controller::apply(ShellResult::Action action) {
    switch (action) {
        case ShellResult::Action::Reboot:
            reboot();
            break;
        case ShellResult::Action::RestartProgram:
            start_program();
            break;
        case ShellResult::Action::None:
            break;
    }
}

}  // namespace sim
