// The probe, the speed switch and the remote shell against controlbox-sim as
// a separate program, on the real platform: over a pseudo-terminal, where the
// stand-in follows the port's speed and ignores bytes sent at another, and
// over loopback TCP.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/Comutil.h"
#include "link/controller_speed.h"
#include "link/remote_shell.h"
#include "link/sinks.h"
#include "link/testing/link_sockets.h"
#include "link_exchanges.h"
#include "platform/serial_port.h"
#include "sim/testing/sim_process.h"

namespace {

using link_test::ask;

class RecordingStatus final : public TextReceiver {
  public:
    void SetColor(TColor) override {}
    void SetText(std::string text) override { texts.push_back(std::move(text)); }
    void Clear() override {}
    std::vector<std::string> texts;
};

class LinkEndToEnd : public ::testing::Test {
  protected:
    LinkEndToEnd() { command_receive_queue.clear(); }
    ~LinkEndToEnd() override { close_link(); }

    void start(std::vector<std::string> arguments = {}) {
        box = std::make_unique<sim::SimProcess>(
            sim::SimProcessSettings{.arguments = std::move(arguments)});
        ASSERT_TRUE(box->start()) << box->error();
    }
    long count_in_transcript(const std::string& command) {
        const auto commands = box->transcript_commands();
        return std::count(commands.begin(), commands.end(), command);
    }

    RecordingStatus status;
    link_testing::LinkSockets sockets;
    std::unique_ptr<sim::SimProcess> box;
};

TEST_F(LinkEndToEnd, SpeedSwitchOverAPseudoTerminal) {
    start();
    const char* device = box->serial_device().c_str();
    EXPECT_EQ(find_controller_and_set_speed(device, 115200, status), 115200);
    EXPECT_TRUE(status.texts.empty());

    ASSERT_TRUE(open_link(device, 100, 115200, sockets.command_socket(), 0));
    EXPECT_EQ(ask("#:GVN#"), "2.14.14#");
    close_link();

    // The old speed is heard no more.
    EXPECT_FALSE(probe_controller_at_speed(device, 9600));
    EXPECT_TRUE(switch_controller_speed(device, 115200, 9600));

    box->stop();
    EXPECT_EQ(count_in_transcript("#:SB0#"), 1);
    EXPECT_EQ(count_in_transcript("#:SB6#"), 1);
    // The probe heard at 9600, after the first switch and after the second.
    EXPECT_EQ(count_in_transcript("#\\x06"), 3);
}

// A command that no answer follows, then at once a purge, a close and a new
// speed: on a line paced at its speed the stand-in still hears it whole. At
// 1200 bps a byte takes 8 ms, far longer than the stand-in's own steps.
TEST_F(LinkEndToEnd, ACommandWithoutAnAnswerIsNotCutOffOnAPacedLine) {
    start({"--pace"});
    const char* device = box->serial_device().c_str();
    ASSERT_TRUE(switch_controller_speed(device, 9600, 1200));
    ASSERT_TRUE(open_link(device, 100, 1200, sockets.command_socket(), 0));
    ASSERT_TRUE(send_text("#:reloadti#", 2000));
    purge_input();
    purge_output();
    close_link();
    EXPECT_TRUE(switch_controller_speed(device, 1200, 9600));

    box->stop();
    const auto lines = box->transcript_lines();
    EXPECT_EQ(count_in_transcript("#:reloadti#"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "serial event time data reloaded"), 1);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(" ignored "), std::string::npos) << line;
    }
}

TEST_F(LinkEndToEnd, APortHeldElsewhereIsRefusedNotShared) {
    start();
    const auto other = platform::make_serial_port();
    ASSERT_TRUE(other->open(box->serial_device()));
    EXPECT_FALSE(open_link(box->serial_device().c_str(), 100, 9600, nullptr, 0));
    EXPECT_FALSE(probe_controller_at_speed(box->serial_device().c_str(), 9600));
    other->close();
    EXPECT_TRUE(probe_controller_at_speed(box->serial_device().c_str(), 9600));
}

TEST_F(LinkEndToEnd, RemoteShellOverLoopbackTcp) {
    start({"--no-serial"});
    ASSERT_TRUE(
        open_link(box->address().c_str(), 100, 0, sockets.command_socket(), controller_tcp_port));
    EXPECT_TRUE(run_remote_command("md5sum /belvekem/belvekem > /sum.txt", status, 5000));
    apply_remote_permission("/sum.txt", "640", status);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(box->root() + "/sum.txt")));
    EXPECT_EQ(QFileInfo(QString::fromStdString(box->root() + "/sum.txt")).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    // The data channel finds the controller at the command socket's address.
    EXPECT_TRUE(open_data_channel());
    close_data_channel();
    EXPECT_TRUE(close_link());

    box->stop();
    EXPECT_EQ(count_in_transcript("#:system0md5sum /belvekem/belvekem > /sum.txt#"), 1);
    EXPECT_EQ(count_in_transcript("#:system0chmod 640 /sum.txt#"), 1);
}

}  // namespace
