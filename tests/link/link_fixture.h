#pragma once
// A link on fake ports, fake sockets and virtual time: the controller's side
// is scripted on the fake serial line or on the peer end of a fake socket.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/Comutil.h"
#include "link/sinks.h"
#include "link/testing/link_sockets.h"
#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"

namespace link_test {

inline constexpr char serial_device[] = "ttyS0";
inline constexpr char controller_address[] = "10.0.0.5";

class LinkTest : public ::testing::Test {
  protected:
    LinkTest() {
        // The longest exchange here, a speed search, takes under a minute.
        clock.limit_ms = 10 * 60 * 1000;
    }
    ~LinkTest() override {
        close_link();
        close_data_channel();
    }

    std::uint32_t now() { return platform::tick_count(); }

    platform::testing::FakeSerialLine& line() { return serial.line(serial_device); }
    platform::testing::FakeClientSocket& command_socket() {
        return static_cast<platform::testing::FakeClientSocket&>(*sockets.command_socket());
    }
    platform::testing::FakeClientSocket& data_socket() {
        return static_cast<platform::testing::FakeClientSocket&>(*sockets.data_socket());
    }

    // Accepts connections at address:port; the newest peer end is kept in peer.
    void accept_at(const std::string& address, int port,
                   std::shared_ptr<platform::testing::FakePeerEnd>& peer) {
        network.listen(address, port, [&peer](std::shared_ptr<platform::testing::FakePeerEnd> end) {
            peer = std::move(end);
            return true;
        });
    }

    bool open_serial(std::uint32_t timeout_ms = 100, std::uint32_t bps = 9600) {
        return open_link(serial_device, timeout_ms, bps, sockets.command_socket(), 0);
    }
    bool open_socket() {
        accept_at(controller_address, controller_tcp_port, controller);
        return open_link(controller_address, 100, 0, sockets.command_socket(), controller_tcp_port);
    }

    // Runs action when the virtual clock reaches at_ms (ticks since the fixture began).
    void at(std::uint32_t at_ms, std::function<void()> action) {
        // The clock runs copies of its hooks, so the flag lives outside them.
        auto done = std::make_shared<bool>(false);
        clock.add_time_hook([this, at_ms, action, done] {
            if (!*done && clock.tick_count() >= at_ms) {
                *done = true;
                action();
            }
        });
    }

    platform::testing::FakeClock clock;
    platform::testing::FakeSerialSystem serial;
    platform::testing::FakeNetwork network;
    link_testing::LinkSockets sockets;
    std::shared_ptr<platform::testing::FakePeerEnd> controller;
};

// Status sink that keeps every call.
class RecordingStatus final : public TextReceiver {
  public:
    void SetColor(TColor color) override {
        calls.push_back("color " + std::to_string(color));
        color_now = color;
    }
    void SetText(std::string text) override {
        calls.push_back("text " + text);
        texts.emplace_back(color_now, text);
    }
    void Clear() override { calls.push_back("clear"); }

    std::vector<std::string> calls;
    std::vector<std::pair<TColor, std::string>> texts;
    TColor color_now = color_black;
};

// Progress sink that keeps every fraction reported.
class CountingProgress final : public ProgressUpdate {
  public:
    void Update(double fraction, double, double) override { fractions.push_back(fraction); }
    std::string ProgressText(double, double, double) override { return "progress"; }
    std::vector<double> fractions;
};

}  // namespace link_test
