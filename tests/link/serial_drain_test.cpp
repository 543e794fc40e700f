// A command that is not followed by a wait for its answer reaches the
// controller whole: a purge of the output, a new speed or a close first lets
// it go out, at the line's pace, whether or not the port shows what it still
// holds, and also when the line's queue holds it back before it starts. On a
// paced fake line, whatever they cut off shows as lost.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link_fixture.h"

namespace link_test {
namespace {

constexpr char command[] = "#:reloadti#";

// Milliseconds a line takes for n bytes of ten bits at bps, rounded up.
std::uint32_t line_ms(std::size_t n, std::uint32_t bps) {
    return static_cast<std::uint32_t>((n * 10 * 1000 + bps - 1) / bps);
}

enum class Cut { purge_output, close, new_speed };

struct DrainCase {
    const char* name;
    Cut cut;
    std::uint32_t bps;
    bool hides_pending;
    std::uint32_t latency_ms = 0;
};

void PrintTo(const DrainCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialDrainTest : public LinkTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(SerialDrainTest, TheCommandIsOutBeforeItCouldBeCutOff) {
    const DrainCase& c = GetParam();
    line().paced = true;
    line().hides_pending = c.hides_pending;
    line().latency_ms = c.latency_ms;
    ASSERT_TRUE(open_serial(2000, c.bps));
    ASSERT_TRUE(send_text(command, 2000));
    // Handed to the port, not yet on the far side.
    EXPECT_LT(line().written.size(), std::string(command).size());

    const std::uint32_t start = now();
    switch (c.cut) {
        case Cut::purge_output:
            purge_input();
            purge_output();
            break;
        case Cut::close:
            close_link();
            break;
        case Cut::new_speed:
            close_link();
            ASSERT_TRUE(open_serial(2000, c.bps == 9600 ? 115200 : 9600));
            break;
    }
    EXPECT_EQ(line().written, command);
    EXPECT_EQ(line().lost, "");
    // The wait is the line's time, not the write time-out.
    EXPECT_LE(now() - start, c.latency_ms + line_ms(std::string(command).size(), c.bps) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SerialDrainTest,
    ::testing::Values(DrainCase{"PurgeAt9600", Cut::purge_output, 9600, false},
                      DrainCase{"PurgeAt1200HiddenQueue", Cut::purge_output, 1200, true},
                      DrainCase{"CloseAt115200", Cut::close, 115200, false},
                      DrainCase{"CloseAt9600HiddenQueue", Cut::close, 9600, true},
                      DrainCase{"CloseAt9600SlowAdapter", Cut::close, 9600, false, 16},
                      DrainCase{"PurgeAt115200SlowAdapter", Cut::purge_output, 115200, false, 16},
                      DrainCase{"NewSpeedFrom115200HiddenQueue", Cut::new_speed, 115200, true},
                      DrainCase{"NewSpeedFrom9600", Cut::new_speed, 9600, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that takes nothing more: the drain gives up after the write
// time-out and the close goes on, leaving the port free.
TEST_F(SerialDrainTest, ALineThatTakesNothingEndsTheDrainAtTheWriteTimeOut) {
    ASSERT_TRUE(open_serial(300, 9600));
    line().stall_writes = true;
    EXPECT_FALSE(send_text(command, 300));
    const std::uint32_t start = now();
    close_link();
    EXPECT_FALSE(line().held);
    EXPECT_GE(now() - start, 300u);
    EXPECT_LE(now() - start, 300u + 2);
    EXPECT_EQ(line().written, "");
}

}  // namespace
}  // namespace link_test
