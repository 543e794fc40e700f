#pragma once
// An update run's conversation with the controller over the one link: where
// the link leads, opening and closing it, a command and its reply, the
// controller's shell and its serial console. Both update runs talk to the
// controller only through here.

#include <cstdint>
#include <string>

#include "link/Comutil.h"
#include "link/controller_speed.h"
#include "link/remote_shell.h"
#include "link/sinks.h"
#include "update/update_run.h"

class controller_conversation {
  public:
    // sockets lends every LAN open the current command socket; status shows
    // what the speed search and the shell report.
    controller_conversation(SocketProvider& sockets, TextReceiver& status);

    // Aims the link at the chosen COM port or address. False when RS-232 is
    // chosen without a port: there is nothing to open.
    bool aim(const update_choices& choices);
    bool rs232() const { return rs232_; }
    const std::string& port_name() const { return port_name_; }
    // The speed the search found; 0 over the LAN, -1 before the search.
    std::int32_t speed() const { return speed_; }

    // Finds the controller on the serial port from start_bps and switches it
    // to wanted_bps; false after the search has shown its own message. The
    // link is closed afterwards.
    bool find_controller(std::int32_t wanted_bps);

    // Opens the serial port at bps or, over the LAN, connects the command
    // socket to lan_tcp_port (bps is not used there).
    bool open(std::uint32_t port_timeout_ms, std::uint32_t bps,
              int lan_tcp_port = controller_tcp_port);
    bool is_open() const { return open_; }
    void close();
    void close_if_open();
    // False when a serial port has gone away (its adapter was unplugged) or
    // the link is not a serial one.
    bool serial_port_open() const { return serial_port_is_open(); }

    // Drops what the controller sent and nobody read.
    void purge();
    // Writes text; true when all of it went out. Nothing goes out of a
    // serial port that is not open: false at once, so that a lost port costs
    // no more than the wait for the reply.
    bool send(const std::string& text);
    // Waits for one byte.
    bool read_byte(std::uint8_t& byte);
    // Waits for the next byte of a reply awaited since reply_start, for what
    // is left of the reply time-out: a peer that sends without end cannot
    // keep the read going. A confirmed exit ends the wait too.
    bool read_reply_byte(std::uint32_t reply_start, std::uint8_t& byte);
    // The reply up to and including '#'; empty when nothing came.
    std::string read_one_reply();
    // Writes a command and waits for its reply, dropping pending input first
    // when asked to.
    std::string reply_to(const std::string& command, bool purge_before = false);

    // One try of a shell command; true when the controller answered.
    bool shell_once(const std::string& command, std::uint32_t timeout_ms = shell_timeout_ms);
    // A shell step: a second try only when the first got no answer.
    bool shell(const std::string& command, std::uint32_t timeout_ms = shell_timeout_ms);
    // Types a line on the controller's serial console and gives it pause_ms
    // to act; nothing is read back.
    void type_line(const std::string& line, std::uint32_t pause_ms);

  private:
    SocketProvider& sockets_;
    TextReceiver& status_;
    bool rs232_ = true;
    std::string port_name_;
    std::int32_t speed_ = -1;
    bool open_ = false;
};
