#pragma once
// The stand-in wired to the platform fakes under the fake clock, as the tests
// here start it: on "ttyS0" and at the fixture's address, with the main
// program 2.14.14 installed unless a test asks otherwise.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "sim/testing/fake_controller.h"

namespace simtest {

class StandInOnFakes : public ::testing::Test {
  protected:
    explicit StandInOnFakes(std::string address) : address_(std::move(address)) {}

    // Switches on a new stand-in; the one before, if any, is gone first.
    void start(sim::ControllerOptions options = {}, bool with_main_program = true) {
        box.reset();
        box = std::make_unique<sim::FakeController>(
            std::move(options), sim::FakeWiring{&serial, "ttyS0", &network, address_});
        if (with_main_program) box->install_main_program("2.14.14");
        box->power_on();
    }

    platform::testing::FakeClock clock;
    platform::testing::FakeSerialSystem serial;
    platform::testing::FakeNetwork network;
    std::unique_ptr<sim::FakeController> box;

  private:
    std::string address_;
};

}  // namespace simtest
