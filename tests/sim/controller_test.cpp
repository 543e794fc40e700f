// The stand-in's answers, wired to the platform fakes under the fake clock.

#include <gtest/gtest.h>

#include "sim/block_frames.h"
#include "sim/controller.h"
#include "sim_clients.h"
#include "stand_in_fixture.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;
using Kind = sim::TranscriptEntry::Kind;

const std::string address = "10.1.2.3";

class OverFakes : public simtest::StandInOnFakes {
  protected:
    OverFakes() : StandInOnFakes(address) {}

    // Every answer in these tests ends in '#', so reading up to the first one takes exactly one
    // answer and leaves any later bytes for the next read.
    std::string ask(SocketClient& c, const std::string& command) {
        c.write(command);
        return c.read_until('#', 5000);
    }
};

// The 4800 bps probe gets no byte back and leaves no entry in the serial transcript, which holds
// only the 9600 probe. That probe is answered 'P' yet logged as Ignored.
TEST_F(OverFakes, ProbeAnswersOnlyAtTheControllersSpeed) {
    start();
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 4800));
    line.write("#\x06");
    EXPECT_FALSE(line.read_byte(5000).has_value());
    line.close();

    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#\x06");
    EXPECT_EQ(line.read_byte(5000).value_or(0), 'P');
    EXPECT_EQ(box->transcript().commands(sim::Channel::Serial), std::vector<std::string>{"#\x06"});
    EXPECT_EQ(box->transcript().of_kind(Kind::Ignored), std::vector<std::string>{"#\x06"});
}

// "#:SB0#" is answered '1' at the old speed, and then the line moves. A probe still sent at 9600
// is lost until the port is reopened at 115200. "#:SB6#" brings the controller back to 9600, as
// serial_bps confirms.
TEST_F(OverFakes, SpeedSwitchMovesTheLine) {
    start();
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:SB0#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    line.write("#\x06");
    EXPECT_FALSE(line.read_byte(5000).has_value());
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 115200));
    line.write("#\x06");
    EXPECT_EQ(line.read_byte(5000).value_or(0), 'P');
    line.write("#:SB6#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    EXPECT_EQ(box->controller().serial_bps(), 9600U);
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 9600));
    // Codes of no speed are refused: 3, and numbers that only wrap round to a code.
    for (const std::string code : {"3", "4294967296", "4294967297"}) {
        line.write("#:SB" + code + "#");
        // Each refused code is still answered, with '0' instead of '1', and the speed stays where
        // it was.
        EXPECT_EQ(line.read_byte(5000).value_or(0), '0') << code;
        EXPECT_EQ(box->controller().serial_bps(), 9600U) << code;
    }
    line.close();
}

// With refuse_speed_switch set, the same "#:SB0#" that moved the line in the test above gets '0'
// and serial_bps stays at 9600.
TEST_F(OverFakes, RefusedSpeedSwitchKeepsTheSpeed) {
    sim::ControllerOptions o;
    o.faults.refuse_speed_switch = true;
    start(o);
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:SB0#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '0');
    EXPECT_EQ(box->controller().serial_bps(), 9600U);
}

// "!#" gets no reply within 100 but is still the first command-channel transcript entry, and every
// later command follows it in order. GVN gives the version passed to install_main_program, GVZ
// gives product_tag, GVP gives product_name, and DOWNASK gives downgrade_answer.
TEST_F(OverFakes, IdentificationOverTheLan) {
    sim::ControllerOptions o;
    o.product_tag = "TAG7";
    o.product_name = "Mount Seven";
    o.downgrade_answer = "yes";
    start(o);
    box->install_main_program("2.15.3");
    SocketClient c;
    ASSERT_TRUE(c.connect(address, sim::command_port));
    c.write("!#");
    EXPECT_EQ(c.read_for(100), "");
    EXPECT_EQ(ask(c, "#:argv0#"), "/belvekem/belvekem#");
    EXPECT_EQ(ask(c, "#:GVN#"), "2.15.3#");
    EXPECT_EQ(ask(c, "#:GVZ#"), "TAG7#");
    EXPECT_EQ(ask(c, "#:DOWNASK2.15.0#"), "yes#");
    EXPECT_EQ(ask(c, "#:GVP#"), "Mount Seven#");
    EXPECT_EQ(box->transcript().commands(sim::Channel::Command),
              (std::vector<std::string>{"!#", "#:argv0#", "#:GVN#", "#:GVZ#", "#:DOWNASK2.15.0#",
                                        "#:GVP#"}));
}

// Commands are accepted both with and without the leading '#'. mdfile answers "-1" both for a
// missing file and for a path that climbs out with "..". The md5sum shell line writes a file that
// catfile reads back as hash, two spaces, path and newline. md5sum on a missing file answers 1,
// while chmod and an unknown command both answer 0.
TEST_F(OverFakes, Md5QueriesAndShellLines) {
    start();
    box->files().write("/satell.txt", "abcdef");
    SocketClient c;
    ASSERT_TRUE(c.connect(address, sim::command_port));
    EXPECT_EQ(ask(c, ":mdfile0,/satell.txt,-1#"), "e80b5017098950fc58aad83c8c14978e#");
    EXPECT_EQ(ask(c, ":mdfile0,/nothing,-1#"), "-1#");
    EXPECT_EQ(ask(c, ":system0md5sum /satell.txt > ___temporary.md5#"), "0#");
    EXPECT_EQ(ask(c, ":catfile0,___temporary.md5#"),
              "e80b5017098950fc58aad83c8c14978e  /satell.txt\n#");
    EXPECT_EQ(ask(c, "#:system0md5sum /nothing > ___temporary.md5#"), "1#");
    EXPECT_EQ(ask(c, "#:system0chmod 644 /satell.txt#"), "0#");
    EXPECT_EQ(ask(c, "#:system0frobnicate --all#"), "0#");
    EXPECT_EQ(ask(c, ":mdfile0,/../../etc/passwd,-1#"), "-1#");
}

// Three reboots arrive in one write. Only the first counts as a command, the remaining bytes form
// one Ignored entry, and the connection is dropped. Connecting fails until the fake clock passes
// reboot_silence_ms, and afterwards argv0 shows the main program is running.
TEST_F(OverFakes, RebootComesBackIntoTheMainProgram) {
    sim::ControllerOptions o;
    o.reboot_silence_ms = 20000;
    start(o);
    SocketClient c;
    ASSERT_TRUE(c.connect(address, sim::command_port));
    c.write("#:reboot##:reboot##:reboot#");
    EXPECT_TRUE(c.wait_closed(1000));
    EXPECT_EQ(box->transcript().count("#:reboot#"), 1);
    EXPECT_EQ(box->transcript().of_kind(Kind::Ignored),
              std::vector<std::string>{"#:reboot##:reboot#"});

    SocketClient early;
    EXPECT_FALSE(early.connect(address, sim::command_port, 1000));
    clock.advance(20000);
    SocketClient later;
    ASSERT_TRUE(later.connect(address, sim::command_port));
    EXPECT_EQ(ask(later, "#:argv0#"), "/belvekem/belvekem#");
}

// The main program's file is overwritten while its md5 file is kept. The shell reboot is answered
// "0#" first, then the box comes back into the backup, and GVN reports the version written in the
// backup file's content.
TEST_F(OverFakes, RebootComesBackIntoTheBackupWhenTheMd5DoesNotMatch) {
    start();
    box->files().write("/belvekem/belvekem", "version 2.16.0\ncorrupted");
    box->files().write("/belvekem/belvekem.backup", "version 2.9.20\n");
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:system0reboot#");
    EXPECT_EQ(line.read_until('#', 5000), "0#");
    clock.advance(5000);
    line.write("#:argv0#");
    EXPECT_EQ(line.read_until('#', 5000), "/belvekem/belvekem.backup#");
    line.write("#:GVN#");
    EXPECT_EQ(line.read_until('#', 5000), "2.9.20#");

    // With the md5 file gone, the main program runs whatever it holds.
    box->files().remove("/belvekem/belvekem.md5");
    line.write("#:reboot#");
    clock.advance(5000);
    line.write("#:argv0#");
    EXPECT_EQ(line.read_until('#', 5000), "/belvekem/belvekem#");
}

// The same open SerialClient is used across box.reset() and the second start.
TEST_F(OverFakes, FaultsAfterReboot) {
    sim::ControllerOptions o;
    o.faults.return_into_backup = true;
    start(o);
    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:reboot#");
    clock.advance(5000);
    line.write("#:argv0#");
    EXPECT_EQ(line.read_until('#', 5000), "/belvekem/belvekem.backup#");

    box.reset();
    // Clearing the faults drops return_into_backup, so only no_return_after_reboot applies to the
    // second box; 60000 of fake time later neither the serial line nor the command port answers.
    o.faults = {};
    o.faults.no_return_after_reboot = true;
    start(o);
    line.write("#:reboot#");
    clock.advance(60000);
    line.write("#\x06");
    EXPECT_FALSE(line.read_byte(5000).has_value());
    SocketClient c;
    EXPECT_FALSE(c.connect(address, sim::command_port, 1000));
}

// silent_commands names the command without its "#:" frame. Neither the silenced command nor the
// shell line gets a reply, and the mv takes no effect, yet the connection keeps working: GVZ then
// answers with the default tag.
TEST_F(OverFakes, SilentCommandsAndSilentShell) {
    sim::ControllerOptions o;
    o.faults.silent_commands = {"GVN"};
    o.faults.shell_never_answers = true;
    start(o);
    SocketClient c;
    ASSERT_TRUE(c.connect(address, sim::command_port));
    c.write("#:GVN#");
    EXPECT_EQ(c.read_for(5000), "");
    c.write("#:system0mv -f /belvekem/belvekem /x#");
    EXPECT_EQ(c.read_for(5000), "");
    EXPECT_TRUE(box->files().exists("/belvekem/belvekem"));
    EXPECT_EQ(ask(c, "#:GVZ#"), "KX1#");
}

}  // namespace
