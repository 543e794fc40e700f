// The link's probe, speed switch and remote shell against the controller
// stand-in, wired to the platform fakes so that its waits run in virtual time.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

#include "link/controller_speed.h"
#include "link/remote_shell.h"
#include "link_exchanges.h"
#include "standin_link_fixture.h"

namespace link_test {
namespace {

class LinkAgainstStandIn : public StandInLinkTest {
  protected:
    std::vector<std::string> serial_commands() {
        return box->transcript().commands(sim::Channel::Serial);
    }

    RecordingStatus status;
};

TEST_F(LinkAgainstStandIn, FindsTheControllerAndSwitchesItToTheWantedSpeed) {
    start();
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 115200, status), 115200);
    EXPECT_EQ(serial_commands(), (std::vector<std::string>{"#\x06", "#:SB0#", "#\x06"}));
    EXPECT_EQ(box->controller().serial_bps(), 115200u);
    EXPECT_TRUE(status.calls.empty());

    // A link opened at the new speed gets its answer, so the switch took effect on both sides.
    ASSERT_TRUE(open_link(serial_device, 100, 115200, sockets.command_socket(), 0));
    EXPECT_EQ(ask("#:GVN#"), "2.14.14#");
}

TEST_F(LinkAgainstStandIn, AControllerAtAnotherSpeedIsFoundByTheTableWalk) {
    start();
    ASSERT_TRUE(switch_controller_speed(serial_device, 9600, 38400));
    box->transcript().clear();
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 38400, status), 38400);
    // 9600, then the table up to 38400: six probes go unheard.
    EXPECT_EQ(serial_commands(), std::vector<std::string>{"#\x06"});
    // The six unheard probes show up together as a single Ignored entry.
    EXPECT_EQ(box->transcript().of_kind(sim::TranscriptEntry::Kind::Ignored),
              std::vector<std::string>{"#\x06#\x06#\x06#\x06#\x06#\x06"});
}

TEST_F(LinkAgainstStandIn, ARefusedSwitchGoesOnAtTheSpeedFound) {
    sim::ControllerOptions options;
    options.faults.refuse_speed_switch = true;
    // With the switch refused, the search returns the 9600 it found, warns in red and probes again
    // at 9600.
    start(options);
    EXPECT_EQ(find_controller_and_set_speed(serial_device, 57600, status), 9600);
    EXPECT_EQ(status.texts, (decltype(status.texts){{color_red, "Error: cannot switch speed\n"}}));
    EXPECT_EQ(serial_commands(), (std::vector<std::string>{"#\x06", "#:SB1#", "#\x06"}));
}

TEST_F(LinkAgainstStandIn, RemoteShellRunsItsLineOnTheController) {
    start();
    ASSERT_TRUE(
        open_link(controller_address, 100, 0, sockets.command_socket(), controller_tcp_port));
    EXPECT_TRUE(run_remote_command("md5sum /belvekem/belvekem > /sum.txt", status, 5000));
    // The shell line reaches the controller wrapped as a single "#:system0...#" command.
    EXPECT_EQ(box->transcript().commands(sim::Channel::Command),
              std::vector<std::string>{"#:system0md5sum /belvekem/belvekem > /sum.txt#"});
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(box->root() + "/sum.txt")));

    // Sent as "#:system0chmod 640 /sum.txt#". The file must then show read and write for the owner
    // and read for the group, with Qt's User flags set alongside the Owner ones.
    apply_remote_permission("/sum.txt", "640", status);
    EXPECT_EQ(QFileInfo(QString::fromStdString(box->root() + "/sum.txt")).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ReadGroup);
}

TEST_F(LinkAgainstStandIn, ASilentRemoteShellGivesFalseAfterTheAnswerTimeOut) {
    sim::ControllerOptions options;
    options.faults.shell_never_answers = true;
    start(options);
    ASSERT_TRUE(
        open_link(controller_address, 100, 0, sockets.command_socket(), controller_tcp_port));
    const std::uint32_t start_ticks = now();
    // With the shell silent, the call waits out the whole 2000 ms and ends within one more 100 ms
    // step.
    EXPECT_FALSE(run_remote_command("init 4", status, 2000));
    EXPECT_GT(now() - start_ticks, 2000u);
    EXPECT_LT(now() - start_ticks, 2100u);
}

}  // namespace
}  // namespace link_test
