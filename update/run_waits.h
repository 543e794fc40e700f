#pragma once
// Every wait of an update run goes through here: the fixed pauses, the
// spacing of attempts, and the passes that service the window and look at
// the user's exit confirmation. What the window gets while a run waits, and
// when a run notices that the user wants to leave, is decided in this one
// place: no wait leaves the window unserviced for more than
// platform::service_ms.

#include <cstdint>
#include <functional>

namespace run_wait {

// The run's clock in milliseconds; it wraps.
std::uint32_t now_ms();
// Milliseconds since start, correct across a wrap of the clock.
std::uint32_t ms_since(std::uint32_t start);

// A fixed pause of its whole length, the window serviced meanwhile; a
// confirmed exit is left to the caller, for steps that must not be cut off.
void pause(std::uint32_t ms);
// A pause that the user's exit ends early: true when the exit is confirmed,
// before or during the pause.
[[nodiscard]] bool exit_during_pause(std::uint32_t ms);
// The same, until ms have passed since start; at once when they have.
[[nodiscard]] bool exit_during_pause_until(std::uint32_t start, std::uint32_t ms);
// The pause after a failed attempt to reach the controller: short pauses,
// each followed by one pass of the window's messages; true, at once, when
// the user has confirmed the exit.
[[nodiscard]] bool exit_between_attempts();

// A read that the user's exit ends: read(slice) is tried again until it
// gives true or more than ms have passed since start. Each try gives up once
// more than its slice has passed, so the exit is looked at every service
// interval; false when the time is up or the exit is confirmed.
[[nodiscard]] bool read_unless_exit(std::uint32_t start, std::uint32_t ms,
                                    const std::function<bool(std::uint32_t slice_ms)>& read);

// One pass of the window's messages.
void service_window();
// True once the user has confirmed the exit; the run ends at its next look.
bool exit_confirmed();

}  // namespace run_wait
