#pragma once
// Finding the speed at which the controller listens on a serial port and
// switching it to another one. Each function opens and closes the link
// itself and leaves it closed; the caller then opens it at the speed returned.

#include <cstdint>

#include "link/sinks.h"

// The selectable serial speeds in bps, in the order of the speed box, ended by -1.
extern const std::int32_t bps_table[9];
// The speed at which a controller listens after a restart; every search for
// the controller starts from it.
inline constexpr std::int32_t start_bps = 9600;

// True when the controller answers the acknowledge query at bps.
bool probe_controller_at_speed(const char* port, std::int32_t bps);
// The speed at which the controller answers, preferred_bps tried first; -1 when none.
std::int32_t find_controller_speed(const char* port, std::int32_t preferred_bps);
// True when the controller, listening at current_bps, now answers at wanted_bps.
bool switch_controller_speed(const char* port, std::int32_t current_bps, std::int32_t wanted_bps);
// The speed now in use (wanted_bps, or the one the controller stayed at when
// the switch failed), or -1 when no controller answers. Failures are shown in
// red on status.
std::int32_t find_controller_and_set_speed(const char* port, std::int32_t wanted_bps,
                                           TextReceiver& status);
