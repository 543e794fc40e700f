// The paced serial line's arithmetic, on made-up step times: no byte passes
// before its deadline, none is lost to rounding or late steps, and a quiet
// line banks no burst.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "sim/line_pace.h"

namespace {

constexpr std::int64_t us = 1000;  // in nanoseconds
constexpr std::int64_t ms = 1000 * us;
constexpr std::uint64_t endless = std::numeric_limits<std::uint64_t>::max();

// One direction of the line with bytes waiting to pass, stepped as the
// stand-in steps it.
struct Line {
    sim::LinePace pace;
    std::uint64_t waiting = 0;

    // Passes what may pass now; gives how many did.
    std::uint64_t step(std::int64_t now, std::uint32_t bps) {
        const std::uint64_t n = std::min<std::uint64_t>(pace.allowance(now, bps), waiting);
        if (waiting != endless) waiting -= n;
        pace.passed(static_cast<std::size_t>(n), waiting == 0);
        return n;
    }
};

struct SteadyCase {
    std::uint32_t bps;
    std::int64_t longest_gap_ns;  // steps come at random moments up to this far apart
};

class SteadyLine : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyLine, CarriesItsRateAndNeverRunsAhead) {
    const SteadyCase& c = GetParam();
    Line line{{}, endless};
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int64_t> gap(1, c.longest_gap_ns);
    const std::int64_t start = 5 * ms;
    std::uint64_t passed = 0;
    for (std::int64_t now = start; now < start + 1000 * ms; now += gap(random)) {
        passed += line.step(now, c.bps);
        // Byte n may pass at start + n x 10 / bps, byte 0 at once.
        ASSERT_LE(passed, static_cast<std::uint64_t>((now - start) * c.bps / 10000000000) + 1);
    }
    passed += line.step(start + 1000 * ms, c.bps);
    EXPECT_EQ(passed, c.bps / 10 + 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SteadyLine,
                         ::testing::Values(SteadyCase{115200, 1 * ms}, SteadyCase{115200, 7 * ms},
                                           SteadyCase{57600, 3 * ms}, SteadyCase{9600, 1 * ms},
                                           SteadyCase{1200, 20 * ms}));

TEST(LinePace, AQuietLineBanksNoBurst) {
    Line line;
    line.waiting = 1;
    EXPECT_EQ(line.step(0, 115200), 1u);
    // A second later the line has been free all along, yet the next transfer
    // starts with one byte and goes on at the line's rate.
    line.waiting = 100;
    EXPECT_EQ(line.step(1000 * ms, 115200), 1u);
    EXPECT_EQ(line.step(1001 * ms, 115200), 11u);
}

TEST(LinePace, BytesThatComeWhileAFrameIsOnTheLineWaitForIt) {
    Line line;
    line.waiting = 1;
    // One byte at 9600 bps is on the line for 1042 us.
    EXPECT_EQ(line.step(0, 9600), 1u);
    line.waiting = 5;
    EXPECT_EQ(line.step(500 * us, 9600), 0u);
    EXPECT_EQ(line.step(1041 * us, 9600), 0u);
    EXPECT_EQ(line.step(1042 * us, 9600), 1u);
    EXPECT_EQ(line.step(3126 * us, 9600), 2u);
}

TEST(LinePace, ANewSpeedStartsWhenTheFrameAtTheOldOneIsOut) {
    Line line{{}, endless};
    EXPECT_EQ(line.step(0, 9600), 1u);
    EXPECT_EQ(line.step(500 * us, 115200), 0u);
    EXPECT_EQ(line.step(1041 * us, 115200), 0u);
    EXPECT_EQ(line.step(1042 * us, 115200), 1u);
    EXPECT_EQ(line.step(2042 * us, 115200), 11u);
}

TEST(LinePace, AProgramThatTakesNothingEndsTheTransfer) {
    sim::LinePace pace;
    EXPECT_EQ(pace.allowance(0, 115200), 1u);
    pace.passed(0, true);
    // Its queue had room again only after 50 ms: no burst of 50 ms follows.
    EXPECT_EQ(pace.allowance(50 * ms, 115200), 1u);
}

TEST(LinePace, ALongTransferKeepsCountExactly) {
    Line line{{}, endless};
    line.step(0, 230400);
    const std::int64_t day = 24LL * 3600 * 1000 * ms;
    EXPECT_EQ(line.step(day, 230400), 24ULL * 3600 * 23040);
}

}  // namespace
