#pragma once
// Every wait of an update run goes through here: the fixed pauses, the
// spacing of attempts, and the passes that service the window and look at
// the user's exit confirmation. What the window gets while a run waits, and
// when a run notices that the user wants to leave, is decided in this one
// place.

#include <cstdint>

namespace run_wait {

// The run's clock in milliseconds; it wraps.
std::uint32_t now_ms();
// Milliseconds since start, correct across a wrap of the clock.
std::uint32_t ms_since(std::uint32_t start);

// A fixed pause; the window is not serviced meanwhile.
void pause(std::uint32_t ms);
// Pauses in 1 ms steps, without servicing the window, until ms have passed
// since start; at once when they have.
void pause_until(std::uint32_t start, std::uint32_t ms);
// The pause after a failed attempt to reach the controller: short pauses,
// each followed by one pass of the window's messages.
void pause_between_attempts();

// One pass of the window's messages.
void service_window();
// True once the user has confirmed the exit; the run ends at its next look.
bool exit_confirmed();
// One pass of the window's messages; true when the user has confirmed the
// exit meanwhile or before.
bool service_window_and_check_exit();

}  // namespace run_wait
