#include "clock.h"

#include <algorithm>
#include <climits>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "file_time.h"

namespace platform {
namespace {

class RealClock final : public Clock {
  public:
    RealClock() { timer_.start(); }
    std::uint32_t tick_count() override {
        // Truncation to 32 bits gives the wrapping millisecond count.
        return static_cast<std::uint32_t>(timer_.elapsed());
    }
    void sleep_ms(std::uint32_t ms) override { QThread::msleep(ms); }
    void process_messages() override {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    }
    void wait_for_events(std::uint32_t max_ms) override {
        if (QCoreApplication::instance() == nullptr) {
            // Without an application no event can come.
            QThread::msleep(max_ms);
            return;
        }
        // Events wake the wait at once; this timer only bounds it.
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        bound.start(static_cast<int>(std::min<std::uint32_t>(max_ms, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::uint64_t current_file_time() override {
        return file_time_from_unix_ms(QDateTime::currentMSecsSinceEpoch());
    }

  private:
    QElapsedTimer timer_;
};

RealClock& real_clock() {
    static RealClock instance;
    return instance;
}

Clock* installed = nullptr;

// The deferred work: plain data, so that it outlives every object that might
// still cancel it at the program's end.
struct Deferred {
    void (*task)(void*) = nullptr;
    void* context = nullptr;
    std::uint32_t due = 0;
};
Deferred deferred;
// When the last pump began. A wait for events may return at once, so its
// start, not its end, is what is known to have been serviced.
std::uint32_t last_pump = 0;

void run_due_deferred() {
    if (deferred.task == nullptr || static_cast<std::int32_t>(tick_count() - deferred.due) < 0) {
        return;
    }
    const Deferred due = deferred;
    deferred = {};
    due.task(due.context);
}

}  // namespace

Clock& clock() {
    return installed != nullptr ? *installed : real_clock();
}

void set_clock(Clock* c) {
    installed = c;
}

// Deferred work runs first, so that what it changes on screen is painted by
// the same pump.
void process_messages() {
    last_pump = tick_count();
    run_due_deferred();
    clock().process_messages();
}

void wait_for_events(std::uint32_t max_ms) {
    last_pump = tick_count();
    run_due_deferred();
    clock().wait_for_events(pump_within(max_ms));
    run_due_deferred();
}

void pause_ms(std::uint32_t ms) {
    const std::uint32_t start = tick_count();
    while (tick_count() - start < ms) {
        const std::uint32_t room = pump_due_within();
        if (room == 0) {
            process_messages();
            continue;
        }
        sleep_ms(std::min(ms - (tick_count() - start), room));
    }
}

void defer_to_pump(std::uint32_t due, void (*task)(void*), void* context) {
    deferred = {task, context, due};
}

void cancel_deferred(const void* context) {
    if (deferred.context == context) deferred = {};
}

std::uint32_t pump_within(std::uint32_t max_ms) {
    if (deferred.task == nullptr) return max_ms;
    const auto left = static_cast<std::int32_t>(deferred.due - tick_count());
    return left <= 0 ? 0 : std::min(max_ms, static_cast<std::uint32_t>(left));
}

std::uint32_t pump_due_within() {
    const std::uint32_t since = tick_count() - last_pump;
    return pump_within(since < service_ms ? service_ms - since : 0);
}

}  // namespace platform
