// The low-level program's faults: garbled or late answers to ":GVN#", a
// program that never answers, and shell lines that get no answer.

#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"
#include "sim/controller.h"
#include "sim/testing/sim_process.h"
#include "sim_clients.h"
#include "stand_in_fixture.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;

const std::string address = "10.1.2.6";

// Builds the unlock sequence: the access code from platform settings framed by ':' and '#', then
// ":GVN#" straight after it.
std::string unlock() {
    return ":" + platform::low_level_access_code() + "#:GVN#";
}

class LowLevelFaults : public simtest::StandInOnFakes {
  protected:
    LowLevelFaults() : StandInOnFakes(address) {}

    // Sets a 60000 window on its own copy of the options, so every test here starts with the
    // low-level program listening.
    void start_low_level(sim::ControllerOptions o) {
        o.low_level_window_ms = 60000;
        start(o);
    }
};

// Replies are used in turn: the empty one means no answer at all, and the last one repeats for
// every later ":GVN#", even one sent without the code.
TEST_F(LowLevelFaults, AnswersToGvnComeInTurnTheLastRepeated) {
    sim::ControllerOptions o;
    o.low_level_version_replies = {"EM10#", "", "xy:EM1#"};
    start_low_level(o);
    SocketClient low;
    ASSERT_TRUE(low.connect(address, sim::low_level_port));
    low.write(unlock());
    EXPECT_EQ(low.read_until('#', 1000), "EM10#");
    low.write(unlock());
    EXPECT_EQ(low.read_for(1000), "");
    for (int i = 0; i < 2; ++i) {
        low.write(":GVN#");
        EXPECT_EQ(low.read_until('#', 1000), "xy:EM1#");
    }
}

// Nothing in the one write is answered, yet the box stays in LowLevel and ":SB0#" leaves the speed
// at 9600.
TEST_F(LowLevelFaults, SilentProgramTakesItsCodeButNeverAnswers) {
    sim::ControllerOptions o;
    o.faults.silent_low_level = true;
    start_low_level(o);
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write(unlock() + ":SB0#" + "#:GVZ#" + ":system0init 4#");
    EXPECT_EQ(line.read_for(2000), "");
    EXPECT_EQ(box->controller().phase(), sim::Controller::Phase::LowLevel);
    EXPECT_EQ(box->controller().serial_bps(), 9600U);
}

// The mv named in unanswered_shell_commands gets no reply, leaves the file in place and is still
// logged exactly once, while the following chmod is answered.
TEST_F(LowLevelFaults, NamedShellCommandsGetNoAnswerAndDoNothing) {
    sim::ControllerOptions o;
    o.faults.unanswered_shell_commands = {"mv"};
    start_low_level(o);
    box->files().write("/belvekem/belvekem.new", "new program");
    SocketClient low;
    ASSERT_TRUE(low.connect(address, sim::low_level_port));
    low.write(unlock());
    ASSERT_EQ(low.read_until('#', 1000), "EM1#");
    low.write(":system0mv -f /belvekem/belvekem.new /belvekem/belvekem#");
    EXPECT_EQ(low.read_for(2500), "");
    EXPECT_EQ(box->files().read("/belvekem/belvekem.new").value_or(""), "new program");
    low.write(":system0chmod a+wx /belvekem/belvekem.new#");
    EXPECT_EQ(low.read_until('#', 1000), "0#");
    EXPECT_EQ(box->transcript().count(":system0mv -f /belvekem/belvekem.new /belvekem/belvekem#"),
              1);
}

// Repeated --low-level-reply options are used in the order given. Both shell lines go in one
// write, and only chmod's "1#" comes back because mv is silenced.
TEST(LowLevelProgramOptions, RepliesAndUnansweredShellCommandsFromTheCommandLine) {
    sim::SimProcess process(
        {.arguments = {"--no-serial", "--low-level-window", "60000", "--low-level-reply", "em1#",
                       "--low-level-reply", "EM1#", "--shell-never-answers-to", "mv"}});
    ASSERT_TRUE(process.start()) << process.error();
    SocketClient low;
    ASSERT_TRUE(low.connect(process.address(), sim::low_level_port));
    low.write(unlock());
    EXPECT_EQ(low.read_until('#', 2000), "em1#");
    low.write(unlock());
    EXPECT_EQ(low.read_until('#', 2000), "EM1#");
    low.write(":system0mv -f /a /b#:system0chmod a+wx /a#");
    EXPECT_EQ(low.read_until('#', 2000), "1#");  // chmod on a missing file, answered
    process.stop();

    // --silent-low-level keeps the low-level port accepting connections but leaves the unlock
    // unanswered.
    sim::SimProcess silent(
        {.arguments = {"--no-serial", "--low-level-window", "60000", "--silent-low-level"}});
    ASSERT_TRUE(silent.start()) << silent.error();
    SocketClient quiet;
    ASSERT_TRUE(quiet.connect(silent.address(), sim::low_level_port));
    quiet.write(unlock());
    EXPECT_EQ(quiet.read_for(1000), "");
}

}  // namespace
