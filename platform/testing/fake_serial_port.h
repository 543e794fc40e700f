#pragma once
// Fake serial ports for tests. Each device name has a FakeSerialLine: the
// far end, where a scripted peer reacts to every byte the program writes and
// feeds bytes back. Waits of a fake port advance the installed FakeClock.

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
    // Called with each byte the program writes; the peer answers with feed().
    std::function<void(FakeSerialLine& line, std::uint8_t byte)> on_byte;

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
