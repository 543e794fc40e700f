#pragma once
// The controller stand-in wired to the platform's test doubles: its serial
// side on a FakeSerialLine, its TCP ports 3490, 3494 and 3493 as FakeNetwork
// listeners on one address, and its time on the FakeClock. Code under test
// then talks to it through the ordinary platform calls, and a whole update
// with its reboot and two-minute waits runs in virtual time.
//
//   platform::testing::FakeClock clock;
//   platform::testing::FakeSerialSystem serial;
//   platform::testing::FakeNetwork network;
//   sim::FakeController box({}, {&serial, "ttyS0", &network, "10.0.0.7"});
//   box.install_main_program("2.14.14");
//   box.power_on();
//   ... run the code under test against "ttyS0" or "10.0.0.7" ...
//   EXPECT_EQ(box.transcript().count("#:GVN#"), 1);
//
// Declare it after the clock, the serial system and the network: it hooks
// into them and unhooks when it is destroyed.

#include <map>
#include <memory>
#include <string>

#include "sim/controller.h"

class QTemporaryDir;

namespace platform::testing {
class FakeSerialSystem;
class FakeSerialLine;
class FakeNetwork;
class FakePeerEnd;
}  // namespace platform::testing

namespace sim {

struct FakeWiring {
    // The serial line, by device name; none: no serial side.
    platform::testing::FakeSerialSystem* serial = nullptr;
    std::string device = "ttyS0";
    // The TCP side, on this address; none: no TCP side.
    platform::testing::FakeNetwork* network = nullptr;
    std::string address = "127.0.0.1";
};

class FakeController {
  public:
    // An empty options.root gives the stand-in a temporary root folder of its
    // own, removed with it; either root gets the folders a controller has. The
    // fake clock must be installed already. The box stays off until power_on,
    // so that its files can be laid out first.
    FakeController(ControllerOptions options, FakeWiring wiring);
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    Controller& controller() { return *controller_; }
    Transcript& transcript() { return controller_->transcript(); }
    RootFolder& files() { return controller_->files(); }
    // Host folder behind the controller's "/".
    std::string root() const { return controller_->files().root(); }

    void power_on() { controller_->power_on(); }

    // Writes /belvekem/belvekem naming this version and its matching md5
    // file, so that the main program runs after the next boot.
    void install_main_program(const std::string& version);

  private:
    std::unique_ptr<QTemporaryDir> temporary_root_;
    std::unique_ptr<Controller> controller_;
    FakeWiring wiring_;
    platform::testing::FakeSerialLine* line_ = nullptr;
    std::map<Controller::ConnectionId, std::shared_ptr<platform::testing::FakePeerEnd>> peers_;
    int time_hook_ = 0;
    bool accept(Channel port, const std::shared_ptr<platform::testing::FakePeerEnd>& peer);
    void notice_closed_sockets();
};

}  // namespace sim
