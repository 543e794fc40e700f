#include "update/run_waits.h"

#include <algorithm>

#include "platform/clock.h"
#include "update/exit_allowed.h"

namespace run_wait {

namespace {

// Between two attempts the window is serviced in short pauses.
constexpr int attempt_pause_passes = 40;
constexpr std::uint32_t attempt_pause_pass_ms = 10;

// Waits until ms have passed since start, handling the window's events as
// they come; true when stop_on_exit and the user has confirmed the exit.
bool serviced_wait(std::uint32_t start, std::uint32_t ms, bool stop_on_exit) {
    for (;;) {
        if (stop_on_exit && exit_confirmed()) return true;
        const std::uint32_t waited = ms_since(start);
        if (waited >= ms) return false;
        platform::wait_for_events(std::min(platform::service_ms, ms - waited));
    }
}

}  // namespace

std::uint32_t now_ms() {
    return platform::tick_count();
}

std::uint32_t ms_since(std::uint32_t start) {
    return platform::tick_count() - start;
}

void pause(std::uint32_t ms) {
    serviced_wait(now_ms(), ms, false);
}

bool exit_during_pause(std::uint32_t ms) {
    return serviced_wait(now_ms(), ms, true);
}

bool exit_during_pause_until(std::uint32_t start, std::uint32_t ms) {
    return serviced_wait(start, ms, true);
}

bool exit_between_attempts() {
    for (int i = 0; i < attempt_pause_passes; ++i) {
        platform::sleep_ms(attempt_pause_pass_ms);
        platform::process_messages();
        if (exit_confirmed()) return true;
    }
    return false;
}

bool read_unless_exit(std::uint32_t start, std::uint32_t ms,
                      const std::function<bool(std::uint32_t)>& read) {
    // A try lasts until more than its slice has passed.
    constexpr std::uint32_t slice_ms = platform::service_ms - 1;
    for (;;) {
        if (exit_confirmed()) return false;
        const std::uint32_t waited = ms_since(start);
        if (waited > ms) return false;
        if (read(std::min(slice_ms, ms - waited))) return true;
    }
}

void service_window() {
    platform::process_messages();
}

bool exit_confirmed() {
    return exit_allowed;
}

}  // namespace run_wait
