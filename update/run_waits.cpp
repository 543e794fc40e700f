#include "update/run_waits.h"

#include "platform/clock.h"
#include "update/exit_allowed.h"

namespace run_wait {

namespace {

// The step of the clock check that keeps attempts apart.
constexpr std::uint32_t spacing_check_ms = 1;
// Between two attempts the window is serviced in short pauses.
constexpr int attempt_pause_passes = 40;
constexpr std::uint32_t attempt_pause_pass_ms = 10;

}  // namespace

std::uint32_t now_ms() {
    return platform::tick_count();
}

std::uint32_t ms_since(std::uint32_t start) {
    return platform::tick_count() - start;
}

void pause(std::uint32_t ms) {
    platform::sleep_ms(ms);
}

void pause_until(std::uint32_t start, std::uint32_t ms) {
    while (ms_since(start) < ms) platform::sleep_ms(spacing_check_ms);
}

void pause_between_attempts() {
    for (int i = 0; i < attempt_pause_passes; ++i) {
        platform::sleep_ms(attempt_pause_pass_ms);
        platform::process_messages();
    }
}

void service_window() {
    platform::process_messages();
}

bool exit_confirmed() {
    return exit_allowed;
}

bool service_window_and_check_exit() {
    service_window();
    return exit_confirmed();
}

}  // namespace run_wait
