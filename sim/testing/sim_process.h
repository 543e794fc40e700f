#pragma once
// Starts controlbox-sim as a separate program for end-to-end tests, on a
// loopback address of this test process's own (the controller's ports are
// fixed, and tests run in parallel), and stops it again.
//
//   sim::SimProcess box({.arguments = {"--reboot-silence", "500"}});
//   ASSERT_TRUE(box.start()) << box.error();
//   ... connect to box.address() port 3490, or open box.serial_device() ...
//   EXPECT_THAT(box.transcript_commands(), Contains("#:GVN#"));

#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace sim {

// 127.x.y.z, made from this process's id so that no other test process uses
// it; instance (0, 1 or 2) tells apart the stand-ins of one test process.
std::string private_loopback_address(int instance = 0);

struct SimProcessSettings {
    // Root folder; empty: a temporary folder of its own, removed with it.
    // Either gets the folders a controller has.
    std::string root{};
    // Listening address; empty: private_loopback_address().
    std::string address{};
    // Further options of controlbox-sim (see its --help).
    std::vector<std::string> arguments{};
};

class SimProcess {
  public:
    explicit SimProcess(SimProcessSettings settings = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts it and waits until it is ready; false with error() set.
    bool start(int timeout_ms = 10000);
    // Ends it (SIGTERM, then SIGKILL); its transcript is then complete.
    void stop();

    const std::string& address() const { return settings_.address; }
    const std::string& root() const { return settings_.root; }
    // The pseudo-terminal the program opens as its serial port.
    const std::string& serial_device() const { return serial_device_; }
    const std::string& error() const { return error_; }

    // The transcript written so far, one entry per line: channel, kind, bytes
    // (bytes outside printable ASCII as \xNN).
    std::vector<std::string> transcript_lines() const;
    // The bytes of the commands in it, in the same escaped form.
    std::vector<std::string> transcript_commands() const;

  private:
    SimProcessSettings settings_;
    std::unique_ptr<QTemporaryDir> temporary_;
    std::unique_ptr<QProcess> process_;
    std::string transcript_;
    std::string serial_device_;
    std::string error_;
};

}  // namespace sim
