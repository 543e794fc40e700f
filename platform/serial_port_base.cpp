// What every serial port does the same way: its waits in slices that service
// the window, and the drain before anything that would cut off what was written.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "clock.h"
#include "serial_port.h"

namespace platform {
namespace {

// A start-stop frame: start bit, 8 data bits, stop bit.
constexpr std::uint64_t bits_per_byte = 10;
constexpr std::uint64_t us_per_s = 1000000;

std::uint32_t elapsed_since(std::uint32_t start) {
    return tick_count() - start;
}

// Calls attempt(slice) until it succeeds or total_ms have passed, pumping
// whenever a pump is due, so that no slice goes beyond that. The total stays
// what it was; at least one attempt is made, also with 0.
template <typename Attempt>
bool serviced_wait(std::uint32_t total_ms, Attempt attempt) {
    const std::uint32_t start = tick_count();
    while (true) {
        const std::uint32_t elapsed = elapsed_since(start);
        const std::uint32_t left = total_ms > elapsed ? total_ms - elapsed : 0;
        if (attempt(std::min(left, pump_due_within()))) return true;
        if (elapsed_since(start) >= total_ms) return false;
        if (pump_due_within() == 0) process_messages();
    }
}

// The port time-out for one byte: multiplier x 1 byte + constant.
std::uint32_t one_byte_ms(std::uint32_t multiplier, std::uint32_t constant) {
    const std::uint64_t total = std::uint64_t{multiplier} + constant;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool SerialPort::set_line(std::uint32_t bps) {
    drain();
    bps_ = bps;
    return apply_line(bps);
}

bool SerialPort::purge_output() {
    drain();
    return discard_output();
}

bool SerialPort::read_byte(std::uint8_t& byte) {
    SerialTimeouts t;
    if (!is_open() || !get_timeouts(t)) return false;
    const bool got = serviced_wait(one_byte_ms(t.read_total_multiplier, t.read_total_constant),
                                   [&](std::uint32_t slice) {
                                       // A port that went away ends the wait: nothing can come.
                                       return read_within(byte, slice) || !is_open();
                                   }) &&
                     is_open();
    // The controller answers what it has received: what was written before
    // the answer is through, and its time on the line need not be waited for.
    if (got) transfer_us_ = 0;
    return got;
}

bool SerialPort::write_byte(std::uint8_t byte) {
    if (!is_open() || !put_byte(byte)) return false;
    note_byte_on_line();
    Sending state = Sending::waiting;
    serviced_wait(write_wait_ms(), [&](std::uint32_t slice) {
        state = wait_sent(slice);
        return state != Sending::waiting;
    });
    return state == Sending::done;
}

bool SerialPort::drain() {
    if (!is_open()) return true;
    const std::uint32_t start = tick_count();
    const std::uint32_t bound = line_busy_ms() + write_wait_ms();
    const auto left = [&] {
        const std::uint32_t elapsed = elapsed_since(start);
        return bound > elapsed ? bound - elapsed : 0;
    };
    // Out of the port into the line's queue.
    Sending state = Sending::waiting;
    serviced_wait(bound, [&](std::uint32_t slice) {
        state = wait_sent(slice);
        return state != Sending::waiting;
    });
    if (state != Sending::done) return false;
    // Its time on the line, which a line's queue does not always show.
    serviced_wait(left(), [&](std::uint32_t slice) {
        const std::uint32_t busy = line_busy_ms();
        if (busy > 0) sleep_ms(std::min(busy, slice));
        return line_busy_ms() == 0;
    });
    // And the line's own queue, emptied at its pace.
    return serviced_wait(left(), [&](std::uint32_t slice) { return wait_line_empty(slice); }) &&
           line_busy_ms() == 0;
}

void SerialPort::close() {
    if (is_open()) drain();
    bps_ = 0;
    transfer_us_ = 0;
    release();
}

void SerialPort::note_byte_on_line() {
    if (bps_ == 0) return;
    const std::uint32_t now = tick_count();
    // The line has been free since before now: a new transfer starts.
    if (std::uint64_t{now - transfer_start_} * 1000 >= transfer_us_) {
        transfer_start_ = now;
        transfer_us_ = 0;
    }
    transfer_us_ += (bits_per_byte * us_per_s + bps_ - 1) / bps_;
}

std::uint32_t SerialPort::line_busy_ms() {
    const std::uint64_t elapsed_us = std::uint64_t{tick_count() - transfer_start_} * 1000;
    // The tick count is whole milliseconds: the transfer began up to one
    // millisecond after its tick, so one more makes sure it has passed.
    const std::uint64_t end_us = transfer_us_ + 1000;
    if (transfer_us_ == 0 || elapsed_us >= end_us) return 0;
    return static_cast<std::uint32_t>((end_us - elapsed_us + 999) / 1000);
}

std::uint32_t SerialPort::write_wait_ms() {
    SerialTimeouts t;
    if (!get_timeouts(t)) return 0;
    return one_byte_ms(t.write_total_multiplier, t.write_total_constant);
}

}  // namespace platform
