// The probe, the speed search and the speed switch against a scripted
// controller on a fake serial line, in virtual time.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/controller_speed.h"
#include "link_fixture.h"
#include "sim/speed_codes.h"

namespace link_test {
namespace {

// A controller on the line: it hears only bytes sent at the speed it listens
// at, answers the acknowledge query and the speed switch, and logs every
// command the program completed on the line, at the speed it was sent.
class ScriptedController {
  public:
    // The line speed the controller hears. A probe or switch sent at any other speed is still
    // logged, but it gets no answer.
    std::int32_t listening_bps = 9600;  // 0: no controller
    // Any single character. The probe test sets it to check which letters the program accepts as a
    // reply.
    char probe_answer = 'P';
    // Only '1' confirms the switch and moves listening_bps. Any other answer leaves the controller
    // at its old speed.
    char switch_answer = '1';
    // Listens at this speed after a confirmed switch; 0 follows the command.
    std::int32_t after_switch_bps = 0;

    // Entries are added whether or not the controller heard the bytes, so a test also sees each
    // probe sent at a wrong speed.
    std::vector<std::string> log;            // "probe 9600", "#:SB0# 19200"
    std::vector<std::uint32_t> probe_ticks;  // when each probe was complete

    // Takes over the line's single byte handler. A test that assigns on_byte later replaces the
    // controller altogether.
    void attach(platform::testing::FakeSerialLine& line) {
        line.on_byte = [this](platform::testing::FakeSerialLine& l, std::uint8_t byte) {
            on_byte(l, byte);
        };
    }

  private:
    void on_byte(platform::testing::FakeSerialLine& l, std::uint8_t byte) {
        // Each new open of the port starts a fresh command, so bytes left from before a close
        // never join bytes sent after it.
        if (l.opens != opens_seen_) {
            opens_seen_ = l.opens;
            sent_.clear();
        }
        sent_ += static_cast<char>(byte);
        const std::string at = " " + std::to_string(l.bps);
        const bool heard = static_cast<std::int32_t>(l.bps) == listening_bps;
        // The probe is the two bytes '#' and 0x06. Its tick is taken when the second byte arrives,
        // and the switch test uses it to time the wait at the new speed.
        if (sent_ == std::string("#\x06")) {
            log.push_back("probe" + at);
            probe_ticks.push_back(platform::tick_count());
            if (heard) l.feed(std::string(1, probe_answer));
            sent_.clear();
        } else if (sent_.size() > 4 && sent_.rfind("#:SB", 0) == 0 && byte == '#') {
            log.push_back(sent_ + at);
            if (heard) {
                l.feed(std::string(1, switch_answer));
                // Only a confirmed switch moves the controller. after_switch_bps lets a test send
                // it somewhere else, such as 38400 while the program then probes at 115200.
                if (switch_answer == '1') {
                    listening_bps = after_switch_bps != 0
                                        ? after_switch_bps
                                        : static_cast<std::int32_t>(
                                              sim::speed_of_code(std::stoi(sent_.substr(4))));
                }
            }
            // Cleared whether or not the controller heard, so an unheard command does not swallow
            // the bytes of the next one.
            sent_.clear();
        }
    }

    int opens_seen_ = 0;
    std::string sent_;
};

class ControllerSpeedTest : public LinkTest {
  protected:
    // Every test starts with the scripted controller on the line at 9600. A test that sets
    // line().on_byte itself runs with no controller.
    ControllerSpeedTest() { controller.attach(line()); }

    // Builds the log lines the controller writes for probes at these speeds, in the given order.
    std::vector<std::string> probes_at(std::initializer_list<int> speeds) {
        std::vector<std::string> out;
        for (int bps : speeds) out.push_back("probe " + std::to_string(bps));
        return out;
    }

    ScriptedController controller;
    RecordingStatus status;
};

// The exact status texts, newline included, that the speed functions write in red.
const std::string not_found = "Fatal error: controller not found\n";
const std::string cannot_switch = "Error: cannot switch speed\n";

TEST_F(ControllerSpeedTest, ProbeSucceedsOnlyOnAnAlignmentModeLetter) {
    struct Case {
        char answer;
        bool found;
    };
    const Case cases[] = {{'A', true},  {'L', true},  {'P', true},
                          {'X', false}, {'a', false}, {'1', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case probes once. The total written at the end shows that no answer, accepted or
        // not, leads to a retry.
        controller.probe_answer = c.answer;
        const std::uint32_t start = now();
        EXPECT_EQ(probe_controller_at_speed(serial_device, 9600), c.found);
        // Any answer ends the wait at once.
        EXPECT_LT(now() - start, 100u);
        EXPECT_FALSE(line().held);
    }
    EXPECT_EQ(line().written, std::string("#\x06#\x06#\x06#\x06#\x06#\x06"));
}

TEST_F(ControllerSpeedTest, ProbeOpensThePortWithAHundredMillisecondStep) {
    platform::SerialTimeouts during;
    // Replaces the controller, so nothing answers. The timeouts are captured while the probe's
    // bytes are written, which is while the port is open.
    line().on_byte = [&](platform::testing::FakeSerialLine& l, std::uint8_t) {
        during = l.timeouts;
    };
    const std::uint32_t start = now();
    EXPECT_FALSE(probe_controller_at_speed(serial_device, 4800));
    EXPECT_EQ(during.read_total_constant, 100u);
    EXPECT_EQ(during.write_total_constant, 100u);
    EXPECT_EQ(line().bps, 4800u);
    // A silent controller: 5000 ms and one more port step.
    EXPECT_EQ(now() - start, 5100u);
    EXPECT_FALSE(line().held);
}

TEST_F(ControllerSpeedTest, AProbeOfAPortThatCannotBeOpenedEndsAtOnce) {
    // The port refuses to open. All three entry points fail before writing a byte or waiting, and
    // only find_controller_and_set_speed writes to status.
    line().held_elsewhere = true;
    const std::uint32_t start = now();
    EXPECT_FALSE(probe_controller_at_speed(serial_device, 9600));
    EXPECT_EQ(find_controller_speed(serial_device, 9600), -1);
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 9600, status), -1);
    EXPECT_EQ(now(), start);
    EXPECT_EQ(line().written, "");
    EXPECT_EQ(status.texts, (decltype(status.texts){{color_red, not_found}}));
}

TEST_F(ControllerSpeedTest, SearchTriesThePreferredSpeedThenTheTableInOrder) {
    struct Case {
        std::int32_t listening;
        std::int32_t preferred;
        std::int32_t found;
        std::vector<std::string> probes;
    };
    // Each search probes the preferred speed first, then walks the table from 1200 upward until a
    // probe is heard. With 9600 preferred and the controller at 19200, 9600 is probed twice,
    // because the table walk does not skip the preferred speed.
    const Case cases[] = {
        {9600, 9600, 9600, probes_at({9600})},
        {19200, 9600, 19200, probes_at({9600, 1200, 2400, 4800, 9600, 19200})},
        {1200, 57600, 1200, probes_at({57600, 1200})},
        {115200, 115200, 115200, probes_at({115200})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listening);
        // Every case must also leave the port closed after its search.
        controller.listening_bps = c.listening;
        controller.log.clear();
        EXPECT_EQ(find_controller_speed(serial_device, c.preferred), c.found);
        EXPECT_EQ(controller.log, c.probes);
        EXPECT_FALSE(line().held);
    }
}

TEST_F(ControllerSpeedTest, SearchWithoutAControllerTakesNineProbesOfFiveSeconds) {
    // 0 matches no line speed, so every probe goes unanswered.
    controller.listening_bps = 0;
    const std::uint32_t start = now();
    // The search starts at 9600 here, not at the wanted 115200, and then walks the whole table: 9
    // probes of 5100 ms each make 45900 ms of virtual time.
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 115200, status), -1);
    EXPECT_EQ(controller.log,
              probes_at({9600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
    EXPECT_EQ(now() - start, 9u * 5100u);
    EXPECT_EQ(status.texts, (decltype(status.texts){{color_red, not_found}}));
    EXPECT_FALSE(line().held);
}

TEST_F(ControllerSpeedTest, SwitchSendsTheCodeOfTheWantedSpeedThenProbesThere) {
    struct Case {
        std::int32_t wanted;
        const char* command;
    };
    // The controller turns the code back into a speed, so a wrong code sends it to another speed,
    // and the probe at the wanted speed goes unheard.
    const Case cases[] = {{115200, "#:SB0#"}, {57600, "#:SB1#"}, {38400, "#:SB2#"},
                          {19200, "#:SB4#"},  {9600, "#:SB6#"},  {4800, "#:SB7#"},
                          {2400, "#:SB8#"},   {1200, "#:SB9#"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Reset in each case, because a confirmed switch moved the controller to the previous
        // case's wanted speed.
        controller.listening_bps = 9600;
        controller.log.clear();
        controller.probe_ticks.clear();
        const std::uint32_t start = now();
        EXPECT_TRUE(switch_controller_speed(serial_device, 9600, c.wanted));
        EXPECT_EQ(controller.log, (std::vector<std::string>{std::string(c.command) + " 9600",
                                                            "probe " + std::to_string(c.wanted)}));
        // The controller gets half a second at its new speed.
        ASSERT_EQ(controller.probe_ticks.size(), 1u);
        EXPECT_EQ(controller.probe_ticks[0] - start, 500u);
        EXPECT_FALSE(line().held);
    }
}

TEST_F(ControllerSpeedTest, SwitchFailsWhenRefusedUnansweredUnconfirmedOrUnknown) {
    struct Case {
        const char* what;
        char switch_answer;
        std::int32_t listening;
        std::int32_t after_switch;
        std::int32_t wanted;
        std::vector<std::string> log;
    };
    // Refused: no probe follows a '0'. Unanswered: with listening at 0 nothing replies, and again
    // no probe follows. Not at the new speed: the controller moves to 38400, so the probe at
    // 115200 goes unheard. Speed without a code: for 14400 nothing is sent at all.
    const Case cases[] = {
        {"refused", '0', 9600, 0, 115200, {"#:SB0# 9600"}},
        {"unanswered", '1', 0, 0, 115200, {"#:SB0# 9600"}},
        {"not at the new speed", '1', 9600, 38400, 115200, {"#:SB0# 9600", "probe 115200"}},
        {"speed without a code", '1', 9600, 0, 14400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.switch_answer = c.switch_answer;
        // Every field is set in each case, since a confirmed switch in an earlier case moves
        // listening_bps.
        controller.listening_bps = c.listening;
        controller.after_switch_bps = c.after_switch;
        controller.log.clear();
        EXPECT_FALSE(switch_controller_speed(serial_device, 9600, c.wanted));
        EXPECT_EQ(controller.log, c.log);
        EXPECT_FALSE(line().held);
    }
}

TEST_F(ControllerSpeedTest, AControllerAlreadyAtTheWantedSpeedIsNotSwitched) {
    // The search from 9600 reaches 38400 in the table. As that is the wanted speed, no switch is
    // sent and status is never touched.
    controller.listening_bps = 38400;
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 38400, status), 38400);
    EXPECT_EQ(controller.log, probes_at({9600, 1200, 2400, 4800, 9600, 19200, 38400}));
    EXPECT_TRUE(status.calls.empty());
}

TEST_F(ControllerSpeedTest, FoundSpeedIsSwitchedToTheWantedOne) {
    controller.listening_bps = 19200;
    // The switch command goes out at 19200, the speed found, and a probe at 115200 then confirms
    // the controller.
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 115200, status), 115200);
    std::vector<std::string> expected = probes_at({9600, 1200, 2400, 4800, 9600, 19200});
    expected.push_back("#:SB0# 19200");
    expected.push_back("probe 115200");
    EXPECT_EQ(controller.log, expected);
    EXPECT_TRUE(status.calls.empty());
    EXPECT_FALSE(line().held);
}

TEST_F(ControllerSpeedTest, ARefusedSwitchGoesOnAtTheOldSpeed) {
    controller.switch_answer = '0';
    // The switch command for 57600 is "#:SB1#". After the refusal, one more probe at 9600 shows
    // the controller is still there. The search returns 9600 with a red warning rather than
    // failing.
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 57600, status), 9600);
    EXPECT_EQ(controller.log,
              (std::vector<std::string>{"probe 9600", "#:SB1# 9600", "probe 9600"}));
    EXPECT_EQ(status.texts, (decltype(status.texts){{color_red, cannot_switch}}));
    EXPECT_FALSE(line().held);
}

TEST_F(ControllerSpeedTest, AControllerLostInTheSwitchEndsWithNotFound) {
    // -1 matches no line speed, so after its confirmed switch the controller hears nothing more.
    controller.after_switch_bps = -1;
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 115200, status), -1);
    EXPECT_EQ(status.texts,
              (decltype(status.texts){{color_red, cannot_switch}, {color_red, not_found}}));
    // The color is set before the first text is written.
    EXPECT_EQ(status.calls.front(), "color 255");
}

}  // namespace
}  // namespace link_test
