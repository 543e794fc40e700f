/*
 * Fakes serial ports over one FakeSerialLine per device name, kept by FakeSerialSystem, which
 * installs itself as the platform serial system. A port holds at most one line while open.
 * put_byte only keeps the byte in handed_; wait_sent carries it onto the line, where it passes at
 * once or, when paced, waits in flight with a due time in virtual nanoseconds until pass_due puts
 * it in written and calls on_byte. Reads and waits advance the installed FakeClock one millisecond
 * at a time, and a new speed, an output purge or a release moves bytes still in flight to lost.
 */
#include "fake_serial_port.h"

#include <optional>

#include "fake_clock.h"

namespace platform::testing {
namespace {

// Lets virtual time pass while a port waits, one millisecond at a time so a
// peer driven by time hooks can answer in the middle of the wait.
template <typename Done>
bool wait_until(std::uint32_t ms, Done done) {
    // A condition met already costs no virtual time; without a clock no time can pass, so it is
    // checked once more and the answer returned.
    if (done()) return true;
    FakeClock* clock = installed_fake_clock();
    if (clock == nullptr) return done();
    for (std::uint32_t i = 0; i < ms; ++i) {
        clock->advance(1);
        if (done()) return true;
    }
    return done();
}

std::uint64_t now_ns() {
    return std::uint64_t{tick_count()} * 1000000;
}

class FakeSerialPort final : public SerialPort {
  public:
    explicit FakeSerialPort(FakeSerialSystem& system) : system_(system) {}
    // Destroyed without a close: nothing is drained.
    ~FakeSerialPort() override { release(); }

    bool open(const std::string& device) override {
        FakeSerialLine& l = system_.line(device);
        // A line held by this or another port, or held elsewhere, refuses the open. Each open
        // resets the time-outs to initial_timeouts, so those set during an earlier open do not
        // carry over.
        if (l.held || l.held_elsewhere || line_ != nullptr) return false;
        l.held = true;
        ++l.opens;
        l.timeouts = l.initial_timeouts;
        line_ = &l;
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
        // Due bytes pass first, so answers the peer feeds while they pass are purged with the
        // rest.
        line_->pass_due();
        line_->to_program.clear();
        ++line_->purges_in;
        return true;
    }
    bool is_open() const override { return line_ != nullptr; }

  protected:
    bool apply_line(std::uint32_t bps) override {
        if (line_ == nullptr || line_->refuse_settings) return false;
        // Bytes still on the line would go out at the new speed: garbled.
        line_->pass_due();
        line_->cut_off();
        line_->bps = bps;
        return true;
    }
    bool discard_output() override {
        if (line_ == nullptr) return false;
        line_->pass_due();
        line_->cut_off();
        // A byte handed over but not yet taken by wait_sent is dropped as well.
        handed_.reset();
        ++line_->purges_out;
        return true;
    }
    void release() override {
        if (line_ != nullptr) {
            line_->pass_due();
            line_->cut_off();
            line_->held = false;
        }
        handed_.reset();
        line_ = nullptr;
    }
    bool read_within(std::uint8_t& byte, std::uint32_t ms) override {
        if (line_ == nullptr) return false;
        FakeSerialLine* l = line_;
        // Due bytes pass at each millisecond of the wait, so a peer answering from on_byte can
        // fill the read before the wait ends.
        if (!wait_until(ms, [l] {
                l->pass_due();
                return !l->to_program.empty();
            }))
            return false;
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
        // Nothing handed over means nothing to send, so it is done at once.
        if (!handed_) return Sending::done;
        FakeSerialLine* l = line_;
        // A stalled write reports waiting and keeps the handed byte, so a later wait_sent can
        // still carry it.
        if (!wait_until(ms, [l] { return !l->stall_writes; })) return Sending::waiting;
        l->carry(*handed_);
        handed_.reset();
        return Sending::done;
    }
    bool wait_line_empty(std::uint32_t ms) override {
        // A line that hides its pending bytes reports empty at once; only the line's time tells
        // when they have gone.
        if (line_ == nullptr || line_->hides_pending) return true;
        FakeSerialLine* l = line_;
        return wait_until(ms, [l] {
            l->pass_due();
            return l->pending() == 0;
        });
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

void FakeSerialLine::carry(std::uint8_t byte) {
    pass_due();
    // An unpaced line, or one with no speed set, passes the byte at once.
    if (!paced || bps == 0) {
        pass(byte);
        return;
    }
    // Ten bits at bps, after the byte before it; a quiet line starts after
    // its latency.
    const std::uint64_t start = in_flight_.empty() ? now_ns() + std::uint64_t{latency_ms} * 1000000
                                                   : in_flight_.back().due_ns;
    // At 9600 bps a byte takes 10000000000 / 9600 = 1041666 ns. On a quiet line at 100 ms with
    // latency_ms 5 it is due at about 106.04 ms, and the byte after it is due 1041666 ns later.
    in_flight_.push_back({byte, start + 10000000000ULL / bps});
}

void FakeSerialLine::pass_due() {
    const std::uint64_t now = now_ns();
    while (!in_flight_.empty() && in_flight_.front().due_ns <= now) {
        const std::uint8_t byte = in_flight_.front().byte;
        in_flight_.pop_front();
        pass(byte);
    }
}

void FakeSerialLine::cut_off() {
    // Lost bytes keep the order they were written in.
    for (const InFlight& f : in_flight_) lost.push_back(static_cast<char>(f.byte));
    in_flight_.clear();
}

void FakeSerialLine::pass(std::uint8_t byte) {
    written.push_back(static_cast<char>(byte));
    if (on_byte) on_byte(*this, byte);
}

FakeSerialSystem::FakeSerialSystem() : previous_(&platform::serial_system()) {
    platform::set_serial_system(this);
}

FakeSerialSystem::~FakeSerialSystem() {
    platform::set_serial_system(previous_);
}

FakeSerialLine& FakeSerialSystem::line(const std::string& device) {
    auto& slot = lines_[device];
    // Lines are made on first use, so list_ports shows only devices already touched.
    if (!slot) slot = std::make_unique<FakeSerialLine>();
    return *slot;
}

std::unique_ptr<SerialPort> FakeSerialSystem::create_port() {
    return std::make_unique<FakeSerialPort>(*this);
}

std::vector<std::string> FakeSerialSystem::list_ports() {
    std::vector<std::string> names;
    for (const auto& [name, l] : lines_) {
        // Lines held by a program are left out of the list.
        if (!l->held && !l->held_elsewhere) names.push_back(name);
    }
    return names;
}

}  // namespace platform::testing
