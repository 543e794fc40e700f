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
inline void process_messages() {
    clock().process_messages();
}
inline void wait_for_events(std::uint32_t max_ms) {
    clock().wait_for_events(max_ms);
}
inline std::uint64_t current_file_time() {
    return clock().current_file_time();
}

}  // namespace platform
