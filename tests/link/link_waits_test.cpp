// The link's waits sleep instead of spinning: a wait on a socket sleeps until
// an event or its time-out, and a try on a serial port, open or not, waits the
// port time-out while the window is serviced. Time-outs and what goes out to
// the controller stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "link_fixture.h"
#include "platform/clock.h"

namespace link_test {
namespace {

class LinkWaitsTest : public LinkTest {
  protected:
    // Longest stretch of virtual time without a pump from now on.
    void watch_pumps() {
        last_pump = now();
        clock.add_pump_hook([this] {
            longest_gap = std::max(longest_gap, now() - last_pump);
            last_pump = now();
        });
    }
    std::uint32_t last_pump = 0;
    std::uint32_t longest_gap = 0;
};

TEST_F(LinkWaitsTest, TheFakeEventWaitEndsAtAnEventOrAfterItsTime) {
    ASSERT_TRUE(open_socket());
    std::uint32_t start = now();
    platform::wait_for_events(300);
    EXPECT_EQ(now() - start, 300u);
    at(now() + 40, [this] { controller->send("x"); });
    start = now();
    platform::wait_for_events(300);
    EXPECT_EQ(now() - start, 41u);
    // Even a wait of 0 lets time pass, so that a loop reaches its time-out.
    start = now();
    platform::wait_for_events(0);
    EXPECT_EQ(now() - start, 1u);
}

TEST_F(LinkWaitsTest, ASilentSocketReplyIsOneSleepNotAPumpEveryMillisecond) {
    ASSERT_TRUE(open_socket());
    const std::uint64_t pumps = clock.pumps();
    const std::uint64_t waited = clock.waited_ms();
    const std::uint32_t start = now();
    char buffer[257];
    EXPECT_EQ(read_reply(buffer, '#', 256, 5000), 0u);
    // The same time-out as before: over after more than 5000 ms.
    EXPECT_GT(now() - start, 5000u);
    EXPECT_LE(now() - start, 5002u);
    EXPECT_LE(clock.pumps() - pumps, 3u);
    EXPECT_GE(clock.waited_ms() - waited, 4999u);
}

TEST_F(LinkWaitsTest, ASocketReplyEndsTheWaitWhenItArrives) {
    ASSERT_TRUE(open_socket());
    std::string received;
    controller->on_receive = [&](const std::string& bytes) { received += bytes; };
    at(now() + 1042, [this] { controller->send("2.14.14#"); });
    const std::uint32_t start = now();
    ASSERT_TRUE(send_text("#:GVN#", 5000));
    char buffer[257];
    EXPECT_EQ(read_reply(buffer, '#', 256, 5000), 8u);
    EXPECT_STREQ(buffer, "2.14.14#");
    // Then one pump per byte taken, as before.
    EXPECT_GE(now() - start, 1042u);
    EXPECT_LE(now() - start, 1042u + 2 + 1 + 8);
    EXPECT_EQ(received, "#:GVN#");
}

TEST_F(LinkWaitsTest, TheDataChannelReadSleepsUntilTheRestArrives) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    at(now() + 2500, [&] { data_peer->send("Start#"); });
    const std::uint64_t pumps = clock.pumps();
    const std::uint32_t start = now();
    char buffer[64];
    EXPECT_EQ(read_data_channel_until(buffer, sizeof buffer, '#', 10000), 6);
    EXPECT_STREQ(buffer, "Start#");
    EXPECT_LE(now() - start, 2503u);
    EXPECT_LE(clock.pumps() - pumps, 3u);
}

TEST_F(LinkWaitsTest, TriesOnASerialPortThatDidNotOpenWaitThePortTimeOut) {
    line().held_elsewhere = true;
    ASSERT_FALSE(open_serial(2000, 9600));
    EXPECT_FALSE(serial_port_is_open());
    watch_pumps();
    // As on a silent port: each try takes the 2000 ms port time-out and the
    // wait ends at the first try that finds more than 5000 ms gone.
    std::uint32_t start = now();
    std::uint8_t byte = 0;
    EXPECT_FALSE(read_byte_timeout(byte, 5000));
    EXPECT_EQ(now() - start, 6000u);
    start = now();
    EXPECT_FALSE(send_text("#:argv0#", 5000));
    EXPECT_EQ(now() - start, 6000u);
    EXPECT_LE(longest_gap, platform::service_ms);
    EXPECT_EQ(line().written, "");

    // Free again: the next open works and the port answers at once.
    line().held_elsewhere = false;
    close_link();
    ASSERT_TRUE(open_serial(2000, 9600));
    EXPECT_TRUE(serial_port_is_open());
    line().feed("#");
    start = now();
    EXPECT_TRUE(read_byte_timeout(byte, 5000));
    EXPECT_EQ(now() - start, 0u);
}

// Serial waits keep their lengths but service the window at least every
// 100 ms: a silent read, a write the line does not take, and a drain of bytes
// that need seconds on a slow line.
TEST_F(LinkWaitsTest, AnOpenSerialPortServicesTheWindowWhileItWaits) {
    ASSERT_TRUE(open_serial(2000, 9600));
    watch_pumps();
    std::uint32_t start = now();
    std::uint8_t byte = 0;
    EXPECT_FALSE(read_byte_timeout(byte, 5000));
    EXPECT_EQ(now() - start, 6000u);
    EXPECT_LE(longest_gap, platform::service_ms);

    line().stall_writes = true;
    start = now();
    EXPECT_FALSE(write_byte_timeout('#', 3000));
    EXPECT_EQ(now() - start, 4000u);
    EXPECT_LE(longest_gap, platform::service_ms);
    line().stall_writes = false;
    close_link();

    // 400 bytes at 1200 bps are on the line for 3.3 s.
    line().paced = true;
    ASSERT_TRUE(open_serial(2000, 1200));
    ASSERT_TRUE(send_text(std::string(400, 'x').c_str(), 2000));
    start = now();
    close_link();
    EXPECT_GE(now() - start, 3333u);
    EXPECT_EQ(std::count(line().written.begin(), line().written.end(), 'x'), 400);
    EXPECT_EQ(line().lost, "");
    EXPECT_LE(longest_gap, platform::service_ms);
}

// The link's fixed pauses (after a speed switch, before the first block of a
// command-channel upload) keep their lengths and service the window as well.
TEST_F(LinkWaitsTest, APauseKeepsItsLengthAndServicesTheWindow) {
    watch_pumps();
    const std::uint32_t start = now();
    platform::pause_ms(500);
    EXPECT_EQ(now() - start, 500u);
    EXPECT_LE(longest_gap, platform::service_ms);
    EXPECT_GE(clock.pumps(), 4u);
}

// A pause or a serial wait that follows other work counts from the window's
// last pump, not from its own start.
TEST_F(LinkWaitsTest, AWaitCountsFromTheLastPumpBeforeIt) {
    watch_pumps();
    platform::process_messages();
    platform::sleep_ms(60);
    platform::pause_ms(300);
    EXPECT_LE(longest_gap, platform::service_ms);

    ASSERT_TRUE(open_serial(2000, 9600));
    longest_gap = 0;
    platform::process_messages();
    platform::sleep_ms(60);
    std::uint8_t byte = 0;
    EXPECT_FALSE(read_byte_timeout(byte, 300));
    EXPECT_LE(longest_gap, platform::service_ms);
}

}  // namespace
}  // namespace link_test
