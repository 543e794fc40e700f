#pragma once
// Virtual time for tests. Time moves only on sleeps, on pumps (pump_step_ms
// each, so that a polling loop reaches its time-out), on event waits, on the
// waits of fake ports and sockets, and on explicit advances. Hooks let a
// test's peer act on each pump and as time passes.

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/clock.h"

namespace platform::testing {

// Thrown out of the code under test when a wait runs past the clock's limit.
class VirtualTimeLimit : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FakeClock final : public Clock {
  public:
    using Hook = std::function<void()>;

    // Installs itself as the platform clock until destroyed.
    explicit FakeClock(std::uint32_t start_ticks = 0,
                       std::uint64_t start_file_time = 134000000000000000ULL);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::uint32_t tick_count() override;
    void sleep_ms(std::uint32_t ms) override { advance(ms); }
    void process_messages() override;
    // Time passes one millisecond at a time, the pump hooks running at each,
    // until a fake socket has delivered an event or max_ms have passed; at
    // least one millisecond passes, as with a pump.
    void wait_for_events(std::uint32_t max_ms) override;
    std::uint64_t current_file_time() override { return file_time_; }

    // Moves time forward one millisecond at a time, running the time hooks
    // after each step.
    void advance(std::uint32_t ms);
    void set_file_time(std::uint64_t file_time) { file_time_ = file_time; }

    // Virtual milliseconds that one process_messages() takes.
    std::uint32_t pump_step_ms = 1;
    // A wait under test that never ends fails the test in seconds instead of
    // hanging it: once this much virtual time has passed, or the clock has
    // been read this many times without time moving, the test fails and
    // VirtualTimeLimit is thrown out of the code under test.
    std::uint64_t limit_ms = 4ULL * 3600 * 1000;
    std::uint64_t limit_still_reads = 10000000;
    // Also dispatch Qt's own events on each pump (GUI tests).
    bool pump_qt_events = false;

    // Fake sockets call this when they deliver an event, which ends a wait.
    void note_event() { ++events_; }

    int add_pump_hook(Hook hook);
    int add_time_hook(Hook hook);
    void remove_hook(int id);

    std::uint64_t pumps() const { return pumps_; }
    std::uint64_t total_advanced_ms() const { return advanced_; }
    // Virtual milliseconds spent in wait_for_events.
    std::uint64_t waited_ms() const { return waited_; }

  private:
    std::uint32_t ticks_;
    std::uint64_t file_time_;
    std::uint64_t pumps_ = 0;
    std::uint64_t advanced_ = 0;
    std::uint64_t events_ = 0;
    std::uint64_t waited_ = 0;
    std::uint64_t still_reads_ = 0;
    std::uint64_t granted_ms_ = 0;
    int next_id_ = 1;
    std::map<int, Hook> pump_hooks_;
    std::map<int, Hook> time_hooks_;
    Clock* previous_;

    void fail_past_limit(const char* what);
};

// The fake clock installed now, or nullptr.
FakeClock* installed_fake_clock();

}  // namespace platform::testing
