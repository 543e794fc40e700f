#pragma once
// Time and the message pump. Every wait of the program is measured with
// tick_count() and every long operation keeps the window alive through
// process_messages(); tests install a fake clock so that a two-minute wait
// runs in microseconds.

#include <cstdint>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds as an unsigned 32-bit count that wraps.
    virtual std::uint32_t tick_count() = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // Dispatches pending window and socket events once.
    virtual void process_messages() = 0;
    // Dispatches pending events; when there are none, sleeps until one
    // arrives or max_ms have passed. A wait for an answer uses it in place of
    // pumping in a loop, which kept a core busy for the whole wait.
    virtual void wait_for_events(std::uint32_t max_ms) = 0;
    // Wall-clock time as 100 ns intervals since 1601-01-01 00:00 UTC.
    virtual std::uint64_t current_file_time() = 0;
};

// The clock in force; the real one unless a test installed another.
Clock& clock();
// Installs c (not owned); nullptr puts the real clock back.
void set_clock(Clock* c);

inline std::uint32_t tick_count() {
    return clock().tick_count();
}
inline void sleep_ms(std::uint32_t ms) {
    clock().sleep_ms(ms);
}
// Longest a wait of the program goes without servicing the window: a desktop
// offers to kill a window that does not answer for a few seconds.
inline constexpr std::uint32_t service_ms = 100;

// A pause of ms that services the window at least every service_ms; its
// length stays what it is.
void pause_ms(std::uint32_t ms);

// The pumps of the clock in force; each also runs the deferred work that has
// fallen due, and a wait for events ends no later than that.
void process_messages();
void wait_for_events(std::uint32_t max_ms);

// Work the window holds back for a pump, such as a repaint kept to the
// screen's rate: task(context) runs on the first pump at or after due (a
// tick count). There is one at a time; a new one replaces it.
void defer_to_pump(std::uint32_t due, void (*task)(void*), void* context);
// Drops the deferred work of context, when it is the one waiting.
void cancel_deferred(const void* context);
// max_ms, or less when deferred work falls due sooner: how long a wait may go
// without pumping.
std::uint32_t pump_within(std::uint32_t max_ms);
// How long a wait may still go before it pumps: what is left of service_ms
// since a pump last began, whoever pumped, or less when deferred work falls
// due sooner; 0 when a pump is due now.
std::uint32_t pump_due_within();
inline std::uint64_t current_file_time() {
    return clock().current_file_time();
}

}  // namespace platform
