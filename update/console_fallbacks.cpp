#include "update/console_fallbacks.h"

#include <cstdint>

#include "platform/settings.h"
#include "update/run_waits.h"

namespace {

constexpr std::uint32_t console_bps = 57600;
constexpr std::uint32_t console_port_timeout_ms = 2000;
constexpr std::uint32_t console_open_settle_ms = 500;
// The pause on each side of closing the link when the first fallback
// switches to the console, and when the second one does.
constexpr std::uint32_t first_console_switch_ms = 1500;
constexpr std::uint32_t second_console_switch_ms = 500;
constexpr std::uint32_t login_line_pause_ms = 1000;
constexpr std::uint32_t typed_line_pause_ms = 500;
// After "init 3" the controller program needs this long to start again.
constexpr std::uint32_t program_restart_ms = 30000;

// Switches the controller to its serial console and opens the link at the
// console's speed.
void enter_console(controller_conversation& link, std::uint32_t settle_ms) {
    link.send("#:TERMINAL#");
    run_wait::pause(settle_ms);
    link.close();
    run_wait::pause(settle_ms);
    link.open(console_port_timeout_ms, console_bps);
    run_wait::pause(console_open_settle_ms);
}

}  // namespace

bool install_on_console(controller_conversation& link, bool remove_location_file) {
    enter_console(link, first_console_switch_ms);
    link.type_line("root\n", login_line_pause_ms);
    link.type_line(platform::root_password() + "\n", login_line_pause_ms);
    for (const char* line : {"mv -f /belvekem/belvekem.new /belvekem/belvekem\n\n",
                             "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5\n\n",
                             "chmod a+wx /belvekem/belvekem\n\n"}) {
        link.type_line(line, typed_line_pause_ms);
        link.type_line(line, typed_line_pause_ms);
    }
    if (remove_location_file) {
        link.type_line("rm -f /location.dat\n\n", typed_line_pause_ms);
        link.type_line("rm -f /location.dat\n\n", typed_line_pause_ms);
    }
    link.send("init 3\n");
    const bool left = run_wait::exit_during_pause(program_restart_ms);
    link.close();
    return !left;
}

void finish_on_console(controller_conversation& link, const std::string& touch_command) {
    enter_console(link, second_console_switch_ms);
    link.type_line("root\n" + platform::root_password() + "\n", typed_line_pause_ms);
    link.type_line("chmod a+wx /belvekem/belvekem\n", typed_line_pause_ms);
    link.send(touch_command);
    link.type_line("\n", typed_line_pause_ms);
    link.type_line("reboot\n", typed_line_pause_ms);
}
