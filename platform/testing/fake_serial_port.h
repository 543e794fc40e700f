#pragma once
// Fake serial ports for tests. Each device name has a FakeSerialLine: the
// far end, where a scripted peer reacts to every byte the program writes and
// feeds bytes back. Waits of a fake port advance the installed FakeClock.
// A paced line carries each byte at its speed, so that a test sees what a
// purge, a new speed or a close cuts off.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace platform::testing {

class FakeSerialLine {
  public:
    // Called with each byte the program writes, once it has passed the line;
    // the peer answers with feed().
    std::function<void(FakeSerialLine& line, std::uint8_t byte)> on_byte;

    // A byte written reaches the peer once its ten bits have passed at the
    // speed set, in virtual time; until then it is pending.
    bool paced = false;
    // The line's queue holds what is written to a quiet line this long before
    // it starts to pass, as an adapter that sends on its own timer does: only
    // the queue tells when the bytes are out, not their time at the speed.
    std::uint32_t latency_ms = 0;
    // The port does not show its pending bytes, as a pseudo-terminal or some
    // adapters do not: only the line's time tells when they are out.
    bool hides_pending = false;
    // Bytes written that have not passed yet.
    std::size_t pending() {
        pass_due();
        return in_flight_.size();
    }
    // Bytes cut off while still pending, by a purge of the output, a new
    // speed or a close.
    std::string lost;

    // Bytes from the peer to the program.
    void feed(const std::string& bytes);
    void feed_byte(std::uint8_t byte) { to_program.push_back(byte); }

    std::deque<std::uint8_t> to_program;
    std::string written;          // every byte the program wrote, in order
    std::uint32_t bps = 0;        // speed the program set last
    bool held = false;            // open by the program now
    bool held_elsewhere = false;  // another program holds it: open fails
    bool refuse_settings = false;
    bool stall_writes = false;  // writes time out
    int opens = 0;
    SerialTimeouts timeouts;  // as set by the program
    // The port's own time-outs before the first set (what a fresh port reports).
    SerialTimeouts initial_timeouts;
    int purges_in = 0;
    int purges_out = 0;

    // Takes a byte from the program: at once, or onto the paced line.
    void carry(std::uint8_t byte);
    // Passes the paced bytes whose time has come.
    void pass_due();
    // What is still pending is lost.
    void cut_off();

  private:
    struct InFlight {
        std::uint8_t byte;
        std::uint64_t due_ns;
    };
    std::deque<InFlight> in_flight_;
    void pass(std::uint8_t byte);
};

class FakeSerialSystem final : public SerialSystem {
  public:
    // Installs itself as the platform serial system until destroyed.
    FakeSerialSystem();
    ~FakeSerialSystem() override;
    FakeSerialSystem(const FakeSerialSystem&) = delete;
    FakeSerialSystem& operator=(const FakeSerialSystem&) = delete;

    // The line behind a device name, made on first use.
    FakeSerialLine& line(const std::string& device);

    std::unique_ptr<SerialPort> create_port() override;
    std::vector<std::string> list_ports() override;

  private:
    std::map<std::string, std::unique_ptr<FakeSerialLine>> lines_;
    SerialSystem* previous_;
};

}  // namespace platform::testing
