#include "clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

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

Clock& clock() { return installed != nullptr ? *installed : real_clock(); }

void set_clock(Clock* c) { installed = c; }

}  // namespace platform
