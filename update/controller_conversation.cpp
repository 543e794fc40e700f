/*
 * Keeps where the link leads and whether it is open, and passes each call on to the module-level
 * link, speed-search and remote-shell functions. aim has to run first: it sets rs232_ and
 * port_name_, which find_controller and open then use. open also records whether it succeeded,
 * which close_if_open checks. Every command write and every reply read is bounded by
 * command_timeout_ms.
 */
#include "update/controller_conversation.h"

#include "link/controller_speed.h"
#include "link/remote_shell.h"
#include "update/run_waits.h"

controller_conversation::controller_conversation(SocketProvider& sockets, TextReceiver& status)
    : sockets_(sockets), status_(status) {}

bool controller_conversation::aim(const update_choices& choices) {
    rs232_ = choices.rs232;
    // Over the LAN the address stands where the port name would, and speed 0 marks that there is
    // no serial speed.
    if (!rs232_) {
        port_name_ = choices.address;
        speed_ = 0;
        return true;
    }
    // On this system a port is named by its device; only a missing selection
    // makes it invalid.
    if (!choices.port || choices.port->empty()) return false;
    port_name_ = *choices.port;
    return true;
}

bool controller_conversation::find_controller(std::int32_t wanted_bps) {
    // The search's result is stored even when it is negative, so speed() reports the failure as
    // well as the found speed.
    speed_ = find_controller_and_set_speed(port_name_.c_str(), wanted_bps, status_);
    return speed_ >= 0;
}

bool controller_conversation::open(std::uint32_t port_timeout_ms, std::uint32_t bps,
                                   int lan_tcp_port) {
    // Over RS-232 the serial_open_tcp_port constant fills the TCP-port argument and bps is passed
    // on. Over the LAN, bps goes out as 0 and lan_tcp_port is used.
    open_ = rs232_ ? open_link(port_name_.c_str(), port_timeout_ms, bps, sockets_.command_socket(),
                               serial_open_tcp_port)
                   : open_link(port_name_.c_str(), port_timeout_ms, 0, sockets_.command_socket(),
                               lan_tcp_port);
    return open_;
}

void controller_conversation::close() {
    close_link();
    // Cleared after closing so that a later close_if_open does not close the link a second time.
    open_ = false;
}

void controller_conversation::close_if_open() {
    if (open_) close();
}

void controller_conversation::purge() {
    purge_input();
}

bool controller_conversation::send(const std::string& text) {
    // A socket link skips the port check; only a serial link can be refused here before anything
    // is written.
    if (!link_is_socket() && !serial_port_is_open()) return false;
    return send_text(text.c_str(), command_timeout_ms);
}

bool controller_conversation::read_byte(std::uint8_t& byte) {
    return read_byte_timeout(byte, command_timeout_ms);
}

bool controller_conversation::read_reply_byte(std::uint32_t reply_start, std::uint8_t& byte) {
    // The byte is written through the captured reference on each slice the wait hands to the
    // lambda.
    return run_wait::read_unless_exit(reply_start, command_timeout_ms, [&](std::uint32_t slice_ms) {
        return read_byte_timeout(byte, static_cast<std::int32_t>(slice_ms));
    });
}

std::string controller_conversation::read_one_reply() {
    // One byte more than the reply limit, so that even the longest reply fits with its terminating
    // null.
    char reply[reply_max_bytes + 1];
    read_reply(reply, '#', reply_max_bytes, command_timeout_ms);
    return reply;
}

std::string controller_conversation::reply_to(const std::string& command, bool purge_before) {
    if (purge_before) purge();
    // The send result is not checked: a failed write just leaves read_one_reply without a reply,
    // so the result is empty.
    send(command);
    return read_one_reply();
}

bool controller_conversation::shell_once(const std::string& command, std::uint32_t timeout_ms) {
    return run_remote_command(command.c_str(), status_, timeout_ms);
}

bool controller_conversation::shell(const std::string& command, std::uint32_t timeout_ms) {
    // Short-circuit evaluation sends the second try only after a false first one; false then true
    // still gives true.
    return shell_once(command, timeout_ms) || shell_once(command, timeout_ms);
}

void controller_conversation::type_line(const std::string& line, std::uint32_t pause_ms) {
    send(line);
    // The pause runs even when the write failed, so the time given to the console does not depend
    // on the send.
    run_wait::pause(pause_ms);
}
