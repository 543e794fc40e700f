#include "fake_serial_port.h"

#include <optional>

#include "fake_clock.h"

namespace platform::testing {
namespace {

// Lets virtual time pass while a port waits, one millisecond at a time so a
// peer driven by time hooks can answer in the middle of the wait.
template <typename Done>
bool wait_until(std::uint32_t ms, Done done) {
    if (done()) return true;
    FakeClock* clock = installed_fake_clock();
    if (clock == nullptr) return done();
    for (std::uint32_t i = 0; i < ms; ++i) {
        clock->advance(1);
        if (done()) return true;
    }
    return done();
}

class FakeSerialPort final : public SerialPort {
  public:
    explicit FakeSerialPort(FakeSerialSystem& system) : system_(system) {}
    ~FakeSerialPort() override { close(); }

    bool open(const std::string& device) override {
        FakeSerialLine& l = system_.line(device);
        if (l.held || l.held_elsewhere || line_ != nullptr) return false;
        l.held = true;
        ++l.opens;
        l.timeouts = l.initial_timeouts;
        line_ = &l;
        return true;
    }
    bool set_line(std::uint32_t bps) override {
        if (line_ == nullptr || line_->refuse_settings) return false;
        line_->bps = bps;
        return true;
    }
    bool get_timeouts(SerialTimeouts& out) override {
        if (line_ == nullptr) return false;
        out = line_->timeouts;
        return true;
    }
    bool set_timeouts(const SerialTimeouts& t) override {
        if (line_ == nullptr || line_->refuse_settings) return false;
        line_->timeouts = t;
        return true;
    }
    bool purge_input() override {
        if (line_ == nullptr) return false;
        line_->to_program.clear();
        ++line_->purges_in;
        return true;
    }
    bool purge_output() override {
        if (line_ == nullptr) return false;
        handed_.reset();
        ++line_->purges_out;
        return true;
    }
    void close() override {
        if (line_ != nullptr) line_->held = false;
        handed_.reset();
        line_ = nullptr;
    }
    bool is_open() const override { return line_ != nullptr; }

  protected:
    bool read_within(std::uint8_t& byte, std::uint32_t ms) override {
        if (line_ == nullptr) return false;
        FakeSerialLine* l = line_;
        if (!wait_until(ms, [l] { return !l->to_program.empty(); })) return false;
        byte = l->to_program.front();
        l->to_program.pop_front();
        return true;
    }
    bool put_byte(std::uint8_t byte) override {
        if (line_ == nullptr) return false;
        handed_ = byte;
        return true;
    }
    Sending wait_sent(std::uint32_t ms) override {
        if (line_ == nullptr) return Sending::failed;
        if (!handed_) return Sending::done;
        FakeSerialLine* l = line_;
        if (!wait_until(ms, [l] { return !l->stall_writes; })) return Sending::waiting;
        l->written.push_back(static_cast<char>(*handed_));
        if (l->on_byte) l->on_byte(*l, *handed_);
        handed_.reset();
        return Sending::done;
    }

  private:
    FakeSerialSystem& system_;
    FakeSerialLine* line_ = nullptr;
    // The byte the program handed over, until the port takes it.
    std::optional<std::uint8_t> handed_;
};

}  // namespace

void FakeSerialLine::feed(const std::string& bytes) {
    for (char c : bytes) to_program.push_back(static_cast<std::uint8_t>(c));
}

FakeSerialSystem::FakeSerialSystem() : previous_(&platform::serial_system()) {
    platform::set_serial_system(this);
}

FakeSerialSystem::~FakeSerialSystem() {
    platform::set_serial_system(previous_);
}

FakeSerialLine& FakeSerialSystem::line(const std::string& device) {
    auto& slot = lines_[device];
    if (!slot) slot = std::make_unique<FakeSerialLine>();
    return *slot;
}

std::unique_ptr<SerialPort> FakeSerialSystem::create_port() {
    return std::make_unique<FakeSerialPort>(*this);
}

std::vector<std::string> FakeSerialSystem::list_ports() {
    std::vector<std::string> names;
    for (const auto& [name, l] : lines_) {
        if (!l->held && !l->held_elsewhere) names.push_back(name);
    }
    return names;
}

}  // namespace platform::testing
