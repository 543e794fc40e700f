// The low-level program over the serial line and the LAN, and its window
// at power-on and after a reboot, over the fakes.

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "sim/controller.h"
#include "sim_clients.h"
#include "stand_in_fixture.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;

const std::string address = "10.1.2.5";

class LowLevel : public simtest::StandInOnFakes {
  protected:
    LowLevel() : StandInOnFakes(address) {}

    SerialClient line;
};

TEST_F(LowLevel, LowLevelProgramOverTheSerialLine) {
    sim::ControllerOptions o;
    o.low_level_window_ms = 10000;
    o.reboot_silence_ms = 2000;
    start(o);
    const std::string enter = ":" + platform::low_level_access_code() + "#:GVN#";
    ASSERT_EQ(enter.size(), 19U);
    ASSERT_TRUE(line.open("ttyS0", 9600));
    // ":GVN#" alone is not answered by the low-level program.
    line.write(":GVN#");
    EXPECT_EQ(line.read_for(1000), "");
    line.write(enter);
    EXPECT_EQ(line.read_until('#', 5000), "EM1#");
    clock.advance(20000);  // entered: the controller program does not take over
    EXPECT_EQ(box->controller().phase(), sim::Controller::Phase::LowLevel);
    line.write(":SB0#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 115200));
    line.write("#:GVZ#");
    EXPECT_EQ(line.read_until('#', 5000), "KX1#");
    line.write(":system0shutdown -r now#");
    EXPECT_EQ(line.read_until('#', 5000), "0#");
    line.close();

    // After the reboot: silence, the low-level window again, then the controller program.
    ASSERT_TRUE(line.open("ttyS0", 9600));
    clock.advance(2000 + 10000);
    line.write("#\x06");
    EXPECT_EQ(line.read_byte(5000).value_or(0), 'P');
}

TEST_F(LowLevel, LowLevelProgramOverTheLanAndItsWindow) {
    sim::ControllerOptions o;
    o.low_level_window_ms = 30000;
    start(o);
    SocketClient program;
    EXPECT_FALSE(program.connect(address, sim::command_port, 500));
    SocketClient low;
    ASSERT_TRUE(low.connect(address, sim::low_level_port));
    low.write(":" + platform::low_level_access_code() + "#:GVN#");
    EXPECT_EQ(low.read_until('#', 5000), "EM1#");
    low.write(":system0init 4#");
    EXPECT_EQ(low.read_until('#', 5000), "0#");
    low.write(":system0md5sum /belvekem/belvekem > ___temporary.md5#");
    EXPECT_EQ(low.read_until('#', 5000), "0#");
    low.write(":catfile0,___temporary.md5#");
    EXPECT_EQ(low.read_until('#', 5000).substr(0, 32),
              box->files().md5("/belvekem/belvekem").value_or(""));
    low.write(":system0shutdown -r now#");
    EXPECT_EQ(low.read_until('#', 5000), "0#");
    EXPECT_TRUE(low.wait_closed(1000));

    // Nobody enters it this time: once the window closes the controller program answers.
    clock.advance(3000 + 30000);
    SocketClient after;
    ASSERT_TRUE(after.connect(address, sim::command_port));
    after.write("#\x06");
    EXPECT_EQ(after.read_until('P', 5000), "P");
    SocketClient low_again;
    EXPECT_FALSE(low_again.connect(address, sim::low_level_port, 500));
}

TEST_F(LowLevel, AccessCodeIsNeverWrittenDown) {
    sim::ControllerOptions o;
    o.low_level_window_ms = 30000;
    start(o);
    const std::string code = platform::low_level_access_code();
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write(":" + code + "#:GVN#");
    EXPECT_EQ(line.read_until('#', 5000), "EM1#");
    SocketClient low;
    ASSERT_TRUE(low.connect(address, sim::low_level_port));
    low.write("#:" + code + "#:GVN#");
    EXPECT_EQ(low.read_until('#', 5000), "EM1#");

    for (const auto& e : box->transcript().entries()) {
        EXPECT_EQ(e.bytes.find(code), std::string::npos) << sim::channel_name(e.channel);
    }
    EXPECT_EQ(box->transcript().count(":[access code]#"), 1);
    EXPECT_EQ(box->transcript().count("#:[access code]#"), 1);
    EXPECT_EQ(box->transcript().count(":GVN#"), 2);
}

// A program configured with another code than the box's: what it sends where
// the code goes is not written down either, whatever its form, neither by the
// low-level program nor by the controller program once that runs. Everything
// else stays readable.
TEST_F(LowLevel, AWrongAccessCodeIsNotWrittenDownEither) {
    sim::ControllerOptions o;
    o.low_level_window_ms = 30000;
    o.access_code = "QqQqQqQqQqQq";
    start(o);
    const std::string code = platform::low_level_access_code();
    const std::string other_form = "k7-wrong code";
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write(":" + code + "#:GVN#");
    EXPECT_EQ(line.read_for(1000), "");
    SocketClient low;
    ASSERT_TRUE(low.connect(address, sim::low_level_port));
    low.write("#:" + other_form + "#:GVN#");
    EXPECT_EQ(low.read_for(1000), "");
    // The window is over: the controller program answers the version question.
    clock.advance(30000);
    line.write(":" + code + "#:GVN#");
    EXPECT_EQ(line.read_until('#', 5000), "2.14.14#");

    for (const auto& e : box->transcript().entries()) {
        EXPECT_EQ(e.bytes.find(code), std::string::npos) << sim::channel_name(e.channel);
        EXPECT_EQ(e.bytes.find(other_form), std::string::npos) << sim::channel_name(e.channel);
    }
    EXPECT_EQ(box->transcript().count(":[access code]#"), 2);
    EXPECT_EQ(box->transcript().count("#:[access code]#"), 1);
    EXPECT_EQ(box->transcript().count(":GVN#"), 3);
}

}  // namespace
