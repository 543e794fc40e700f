#pragma once
// The link on the platform fakes with the controller stand-in at its far end:
// on the serial device and at the controller address, with the main program
// 2.14.14 installed.

#include <memory>
#include <utility>

#include "link_fixture.h"
#include "sim/testing/fake_controller.h"

namespace link_test {

class StandInLinkTest : public LinkTest {
  protected:
    void start(sim::ControllerOptions options = {}) {
        box = std::make_unique<sim::FakeController>(
            std::move(options),
            sim::FakeWiring{&serial, serial_device, &network, controller_address});
        box->install_main_program("2.14.14");
        box->power_on();
    }

    std::unique_ptr<sim::FakeController> box;
};

}  // namespace link_test
