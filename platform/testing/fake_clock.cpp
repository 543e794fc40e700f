/*
 * Drives virtual time for tests. Constructing a FakeClock installs it as the platform clock and as
 * the one installed_fake_clock returns; the destructor puts back the clock it found. Pumps and
 * event waits dispatch Qt events when asked and run the pump hooks, where fake sockets deliver,
 * and each virtual millisecond runs the time hooks. Runaway waits are caught by counting virtual
 * time and reads of a clock that does not move.
 */
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <exception>
#include <vector>

namespace platform::testing {
namespace {
FakeClock* current = nullptr;

// Hooks may add or remove hooks while they run: call a snapshot.
void run_hooks(const std::map<int, FakeClock::Hook>& hooks) {
    std::vector<FakeClock::Hook> snapshot;
    snapshot.reserve(hooks.size());
    for (const auto& [id, hook] : hooks) snapshot.push_back(hook);
    // Copies of the hooks run, so a hook removed by an earlier one still runs this round and a
    // hook added now runs from the next.
    for (const auto& hook : snapshot) hook();
}
}  // namespace

FakeClock::FakeClock(std::uint32_t start_ticks, std::uint64_t start_file_time)
    : ticks_(start_ticks), file_time_(start_file_time), previous_(&platform::clock()) {
    platform::set_clock(this);
    current = this;
}

FakeClock::~FakeClock() {
    platform::set_clock(previous_ == this ? nullptr : previous_);
    if (current == this) current = nullptr;
}

std::uint32_t FakeClock::tick_count() {
    // With the limit at 10000000, the 10000001st read in a row without time moving fails; the
    // reset gives the test's clean-up a fresh allowance.
    if (++still_reads_ > limit_still_reads) {
        still_reads_ = 0;
        fail_past_limit("the clock was read without time moving");
    }
    return ticks_;
}

void FakeClock::process_messages() {
    ++pumps_;
    if (pump_qt_events && QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
    run_hooks(pump_hooks_);
    advance(pump_step_ms);
}

void FakeClock::wait_for_events(std::uint32_t max_ms) {
    ++pumps_;
    const std::uint64_t events_before = events_;
    std::uint32_t waited = 0;
    // A do-while, so even max_ms 0 passes one millisecond.
    do {
        if (pump_qt_events && QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents();
        }
        run_hooks(pump_hooks_);
        advance(1);
        ++waited;
    } while (events_ == events_before && waited < max_ms);
    waited_ += waited;
}

void FakeClock::advance(std::uint32_t ms) {
    for (std::uint32_t i = 0; i < ms; ++i) {
        ++ticks_;
        ++advanced_;
        still_reads_ = 0;
        // With limit_ms L the failure comes at L+1 ms; the grant moves the next one to 2L+1.
        if (advanced_ > limit_ms + granted_ms_) {
            // The test's own clean-up gets as much again.
            granted_ms_ += limit_ms;
            fail_past_limit("virtual time ran out");
        }
        // File time moves 10000 units per virtual millisecond, in step with the ticks.
        file_time_ += 10000;
        if (!time_hooks_.empty()) run_hooks(time_hooks_);
    }
}

int FakeClock::add_pump_hook(Hook hook) {
    pump_hooks_.emplace(next_id_, std::move(hook));
    // Pump and time hooks share one id sequence, so remove_hook can erase an id from both maps.
    return next_id_++;
}

int FakeClock::add_time_hook(Hook hook) {
    time_hooks_.emplace(next_id_, std::move(hook));
    return next_id_++;
}

void FakeClock::remove_hook(int id) {
    pump_hooks_.erase(id);
    time_hooks_.erase(id);
}

void FakeClock::fail_past_limit(const char* what) {
    ADD_FAILURE() << "a wait did not end: " << what << " after " << advanced_
                  << " ms of virtual time";
    // No throw while an exception is unwinding, which would end the process; the failure is still
    // recorded.
    if (std::uncaught_exceptions() == 0) throw VirtualTimeLimit(what);
}

FakeClock* installed_fake_clock() {
    return current;
}

}  // namespace platform::testing
