// What every serial port does the same way: its waits in slices that service
// the window.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "clock.h"
#include "serial_port.h"

namespace platform {
namespace {

std::uint32_t elapsed_since(std::uint32_t start) {
    return tick_count() - start;
}

// Calls attempt(slice) until it succeeds or total_ms have passed, and
// services the window whenever serial_service_ms have passed since it last
// did, so that no slice goes beyond that. The total stays what it was; at
// least one attempt is made, also with 0.
template <typename Attempt>
bool serviced_wait(std::uint32_t total_ms, std::uint32_t& last_service, Attempt attempt) {
    const std::uint32_t start = tick_count();
    while (true) {
        const std::uint32_t elapsed = elapsed_since(start);
        const std::uint32_t left = total_ms > elapsed ? total_ms - elapsed : 0;
        const std::uint32_t since = elapsed_since(last_service);
        const std::uint32_t room = since < serial_service_ms ? serial_service_ms - since : 0;
        if (attempt(std::min(left, room))) return true;
        if (elapsed_since(start) >= total_ms) return false;
        if (elapsed_since(last_service) >= serial_service_ms) {
            last_service = tick_count();
            process_messages();
        }
    }
}

// The port time-out for one byte: multiplier x 1 byte + constant.
std::uint32_t one_byte_ms(std::uint32_t multiplier, std::uint32_t constant) {
    const std::uint64_t total = std::uint64_t{multiplier} + constant;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool SerialPort::read_byte(std::uint8_t& byte) {
    SerialTimeouts t;
    if (!is_open() || !get_timeouts(t)) return false;
    return serviced_wait(one_byte_ms(t.read_total_multiplier, t.read_total_constant), last_service_,
                         [&](std::uint32_t slice) {
                             // A port that went away ends the wait: nothing can come.
                             return read_within(byte, slice) || !is_open();
                         }) &&
           is_open();
}

bool SerialPort::write_byte(std::uint8_t byte) {
    if (!is_open() || !put_byte(byte)) return false;
    SerialTimeouts t;
    if (!get_timeouts(t)) return false;
    Sending state = Sending::waiting;
    serviced_wait(one_byte_ms(t.write_total_multiplier, t.write_total_constant), last_service_,
                  [&](std::uint32_t slice) {
                      state = wait_sent(slice);
                      return state != Sending::waiting;
                  });
    return state == Sending::done;
}

}  // namespace platform
