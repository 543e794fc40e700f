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

}  // namespace

Clock& clock() {
    return installed != nullptr ? *installed : real_clock();
}

void set_clock(Clock* c) {
    installed = c;
}

}  // namespace platform
