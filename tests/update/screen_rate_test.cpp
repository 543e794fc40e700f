// Repaints held to the screen's rate, on the fake clock: at most one drawing
// per 16 ms however often progress changes, and the last change always drawn
// within 16 ms, by the pumps of whatever wait follows; a flush draws at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "update/screen_rate.h"

namespace {

using platform::testing::FakeClock;

class ScreenRateTest : public ::testing::Test {
  protected:
    std::uint32_t now() { return platform::tick_count(); }

    FakeClock clock;
    std::vector<std::uint32_t> drawn;  // the tick of each drawing
    ScreenRate rate{[this] { drawn.push_back(now()); }};
};

// An upload's reports, one each millisecond with a pump after each, as the
// progress bar pumps: drawings come every 16 ms, the first at once.
TEST_F(ScreenRateTest, ChangesEveryMillisecondAreDrawnOncePerFrame) {
    for (int i = 0; i < 1000; ++i) {
        rate.changed();
        platform::process_messages();
    }
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), 0u);
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_GE(drawn[i] - drawn[i - 1], frame_ms) << i;
        EXPECT_LE(drawn[i] - drawn[i - 1], frame_ms + 1) << i;
    }
    // The last change waits for its frame, not for a further report.
    const std::uint32_t last_change = now() - 1;
    const std::size_t before = drawn.size();
    for (int i = 0; i < 20; ++i) platform::process_messages();
    ASSERT_EQ(drawn.size(), before + 1);
    EXPECT_LE(drawn.back() - last_change, frame_ms);
}

TEST_F(ScreenRateTest, AFlushDrawsWhatWaitsAtOnceAndNothingWhenNothingWaits) {
    rate.changed();
    clock.advance(3);
    rate.changed();
    EXPECT_EQ(drawn.size(), 1u);
    rate.flush();
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 3}));
    rate.flush();
    clock.advance(40);
    platform::process_messages();
    EXPECT_EQ(drawn.size(), 2u);
}

// After the last report an upload may wait seconds for an answer: the waits
// themselves end their sleep or their slice when the drawing falls due.
TEST_F(ScreenRateTest, TheLastChangeIsDrawnWithinAFrameDuringALongWait) {
    platform::testing::FakeSerialSystem serial;
    auto port = platform::make_serial_port();
    ASSERT_TRUE(port->open("ttyS0"));
    platform::SerialTimeouts t;
    t.read_total_constant = 5000;
    ASSERT_TRUE(port->set_timeouts(t));
    for (const bool serial_wait : {false, true}) {
        SCOPED_TRACE(serial_wait ? "serial read" : "wait for events");
        drawn.clear();
        clock.advance(100);
        rate.changed();
        clock.advance(2);
        rate.changed();
        const std::uint32_t change = now();
        std::uint8_t byte = 0;
        if (serial_wait)
            EXPECT_FALSE(port->read_byte(byte));
        else
            platform::wait_for_events(5000);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_LE(drawn[1] - change, frame_ms);
    }
}

TEST_F(ScreenRateTest, AGoneRateLeavesNothingForThePump) {
    {
        ScreenRate short_lived([this] { drawn.push_back(now()); });
        short_lived.changed();
        short_lived.changed();
    }
    clock.advance(50);
    platform::process_messages();
    EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace
