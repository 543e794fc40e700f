/*
 * Locates a controller on a serial port by probing speeds with a one-byte acknowledge query, and
 * moves it to another speed with a set-baud-rate command. Every probe and switch opens the link,
 * talks and closes it again, so the functions can be chained. find_controller_and_set_speed joins
 * them: it searches from start_bps, switches, and searches again from the old speed when the
 * switch fails.
 */
#include "controller_speed.h"

#include <cstdio>

#include "link/Comutil.h"
#include "platform/clock.h"

// The -1 sentinel ends the loop in find_controller_speed, so it must stay the last of the nine
// entries.
const std::int32_t bps_table[9] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, -1};

namespace {

// The controller needs a moment at its new speed before it answers.
constexpr std::uint32_t settle_after_switch_ms = 500;

constexpr char controller_not_found[] = "Fatal error: controller not found\n";
constexpr char cannot_switch_speed[] = "Error: cannot switch speed\n";

struct speed_code {
    std::int32_t bps;
    int code;
};
// Codes of the set-baud-rate command.
constexpr speed_code speed_codes[] = {{115200, 0}, {57600, 1}, {38400, 2}, {19200, 4},
                                      {9600, 6},   {4800, 7},  {2400, 8},  {1200, 9}};

platform::ClientSocket* command_socket() {
    SocketProvider* sockets = socket_provider();
    return sockets != nullptr ? sockets->command_socket() : nullptr;
}

bool open_serial_link(const char* port, std::int32_t bps) {
    // A non-positive speed, such as the -1 ending bps_table, fails without opening the link.
    return bps > 0 && open_link(port, connect_port_timeout_ms, static_cast<std::uint32_t>(bps),
                                command_socket(), 0);
}

bool is_alignment_mode(std::uint8_t byte) {
    // Any other byte counts as no controller at that speed.
    return byte == 'A' || byte == 'L' || byte == 'P';
}

// Sends the set-baud-rate command on the open link; true when the controller confirms.
bool send_speed_switch(std::int32_t wanted_bps) {
    for (const speed_code& entry : speed_codes) {
        // A speed without a code sends nothing and returns false. Example: 9600 sends "#:SB6#",
        // and 115200 sends "#:SB0#".
        if (entry.bps != wanted_bps) continue;
        char command[16];
        std::snprintf(command, sizeof command, "#:SB%d#", entry.code);
        std::uint8_t answer = 0;
        return send_text(command, command_timeout_ms) &&
               read_byte_timeout(answer, command_timeout_ms) && answer == '1';
    }
    return false;
}

void show_error(TextReceiver& status, const char* text) {
    status.SetColor(color_red);
    status.SetText(text);
}

}  // namespace

bool probe_controller_at_speed(const char* port, std::int32_t bps) {
    if (!open_serial_link(port, bps)) return false;
    static constexpr char acknowledge_query[] = {'#', 0x06, '\0'};
    std::uint8_t answer = 0;
    const bool answered = send_text(acknowledge_query, command_timeout_ms) &&
                          read_byte_timeout(answer, command_timeout_ms) &&
                          is_alignment_mode(answer);
    close_link();
    return answered;
}

std::int32_t find_controller_speed(const char* port, std::int32_t preferred_bps) {
    // A preferred speed that fails here is probed a second time during the table walk.
    if (probe_controller_at_speed(port, preferred_bps)) return preferred_bps;
    for (const std::int32_t* bps = bps_table; *bps > 0; ++bps) {
        if (probe_controller_at_speed(port, *bps)) return *bps;
    }
    return -1;
}

bool switch_controller_speed(const char* port, std::int32_t current_bps, std::int32_t wanted_bps) {
    if (!open_serial_link(port, current_bps)) return false;
    const bool confirmed = send_speed_switch(wanted_bps);
    close_link();
    if (!confirmed) return false;
    // The link is already closed, so the probe reopens it at wanted_bps after the controller has
    // settled.
    platform::pause_ms(settle_after_switch_ms);
    return probe_controller_at_speed(port, wanted_bps);
}

std::int32_t find_controller_and_set_speed(const char* port, std::int32_t wanted_bps,
                                           TextReceiver& status) {
    std::int32_t found = find_controller_speed(port, start_bps);
    if (found == -1) {
        show_error(status, controller_not_found);
        return -1;
    }
    if (found == wanted_bps) return found;
    if (switch_controller_speed(port, found, wanted_bps)) return wanted_bps;
    show_error(status, cannot_switch_speed);
    // After a refused switch the controller may still be at found or may have moved, so the search
    // starts from found.
    found = find_controller_speed(port, found);
    if (found == -1) {
        show_error(status, controller_not_found);
        return -1;
    }
    return found;
}
