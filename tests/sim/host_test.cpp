// controlbox-sim as a real program: TCP on a private loopback address and a
// pseudo-terminal, and the same exchange over the fakes and over real TCP.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "sim/controller.h"
#include "sim/testing/fake_controller.h"
#include "sim/testing/sim_process.h"
#include "sim_clients.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;

// The program file's first line carries the version that GVN reports, asserted as "2.15.1#" below.
const std::string program_file = "version 2.15.1\nbinary";

// Gives deterministic binary bytes: byte i is (i*13+5) mod 256, so i = 0, 1, 2 give 5, 18, 31.
// Because 13 is odd, every byte value from 0 to 255 appears in each 256 bytes, including NUL and
// bytes above 0x7F.
std::string pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 13 + 5) & 0xFF));
    return s;
}

// One piece of an update over the LAN: identification, md5 queries, a shell
// line and a stream upload. Gives every answer, in order.
std::vector<std::string> lan_exchange(const std::string& address) {
    std::vector<std::string> answers;
    SocketClient c;
    // A failed connection yields a one-entry vector naming the failure, so the comparison between
    // the two runs shows which channel was missing.
    if (!c.connect(address, sim::command_port)) return {"no connection"};
    for (const std::string command :
         {"#:argv0#", "#:GVN#", "#:GVZ#", ":mdfile0,/belvekem/belvekem,-1#",
          "#:system0md5sum /belvekem/belvekem > ___temporary.md5#", ":catfile0,___temporary.md5#",
          "#:system0chmod a+wx /belvekem/belvekem#", ":DOWNNEF3000,/comet.dat#"}) {
        c.write(command);
        answers.push_back(c.read_until('#', 5000));
    }
    SocketClient data;
    if (!data.connect(address, sim::data_port)) return {"no data channel"};
    // The data port first sends its own '#'-ended line (size and path, as the mid-upload test
    // shows). After the bytes it sends a final answer, which the test below expects to be
    // "Downloaded#".
    answers.push_back(data.read_until('#', 5000));
    data.write(pattern(3000));
    answers.push_back(data.read_until('#', 5000));
    data.close();
    return answers;
}

// Runs lan_exchange against a FakeController on a fake network and then against the real program
// over TCP, both holding program_file. It requires equal answers, equal uploaded bytes and equal
// command transcript lines. The fake clock, network and box live in their own block and are
// destroyed before the process starts.
TEST(ControlBoxProgram, SameExchangeOverFakesAndOverRealTcp) {
    std::vector<std::string> over_fakes;
    std::vector<std::string> fake_commands;
    {
        platform::testing::FakeClock clock;
        platform::testing::FakeNetwork network;
        // This address must be the one lan_exchange is given below, or the fake network finds no
        // listener.
        sim::FakeController box({}, {nullptr, "", &network, "10.9.9.9"});
        box.files().write("/belvekem/belvekem", program_file);
        box.power_on();
        over_fakes = lan_exchange("10.9.9.9");
        EXPECT_EQ(box.files().read("/comet.dat").value_or(""), pattern(3000));
        // Only Command entries are compared, formatted with Transcript::format so they can match
        // the real program's transcript lines selected by their leading text further down.
        for (const auto& e : box.transcript().entries()) {
            if (e.kind == sim::TranscriptEntry::Kind::Command)
                fake_commands.push_back(sim::Transcript::format(e));
        }
    }

    // The program file is written under process.root() before start, so it is there when the
    // program starts.
    sim::SimProcess process({.arguments = {"--no-serial"}});
    QFile program(QString::fromStdString(process.root() + "/belvekem/belvekem"));
    QDir().mkpath(QString::fromStdString(process.root() + "/belvekem"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(program_file.data(), static_cast<qint64>(program_file.size()));
    program.close();
    ASSERT_TRUE(process.start()) << process.error();
    const std::vector<std::string> over_tcp = lan_exchange(process.address());
    process.stop();

    EXPECT_EQ(over_tcp, over_fakes);
    // Index 1 is the GVN answer, taken from the first line of program_file.
    EXPECT_EQ(over_tcp[1], "2.15.1#");
    EXPECT_EQ(over_tcp.back(), "Downloaded#");
    QFile comet(QString::fromStdString(process.root() + "/comet.dat"));
    ASSERT_TRUE(comet.open(QIODevice::ReadOnly));
    EXPECT_EQ(comet.readAll().toStdString(), pattern(3000));

    std::vector<std::string> tcp_commands;
    for (const std::string& line : process.transcript_lines()) {
        if (line.rfind("3490 command ", 0) == 0) tcp_commands.push_back(line);
    }
    EXPECT_EQ(tcp_commands, fake_commands);
}

// The symlink reaches the program's pseudo-terminal. A probe at 4800 is lost and one at 9600 is
// answered. After "#:SB1#" the program runs at 57600, so a probe still sent at 9600 is lost until
// the port is reopened at that speed. A reboot brings the line back to 9600.
TEST(ControlBoxProgram, PseudoTerminalFollowsTheProgramsSpeed) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("ttyCONTROL").toStdString();
    sim::SimProcess process({.address = sim::private_loopback_address(1),
                             .arguments = {"--serial-link", link, "--reboot-silence", "300"}});
    ASSERT_TRUE(process.start()) << process.error();
    ASSERT_FALSE(process.serial_device().empty());

    SerialClient line;
    ASSERT_TRUE(line.open(link, 4800, 300));
    line.write("#\x06");
    EXPECT_FALSE(line.read_byte(1000).has_value());
    line.close();

    ASSERT_TRUE(line.open(process.serial_device(), 9600, 300));
    line.write("#\x06");
    EXPECT_EQ(line.read_byte(2000).value_or(0), 'P');
    line.write("#:SB1#");
    EXPECT_EQ(line.read_byte(2000).value_or(0), '1');
    line.write("#\x06");  // still at 9600: lost
    EXPECT_FALSE(line.read_byte(1000).has_value());
    line.close();

    ASSERT_TRUE(line.open(process.serial_device(), 57600, 300));
    line.write("#:GVN#");
    EXPECT_EQ(line.read_until('#', 2000), "2.14.14#");
    line.write("#:reboot#");
    // The stand-in reads the line's speed when the bytes arrive: keep the port
    // open until then, as the program does.
    line.read_for(300);
    line.close();

    // After the reboot the line is back at 9600 bps.
    ASSERT_TRUE(line.open(process.serial_device(), 9600, 300));
    std::string answer;
    // Up to 20 probes, each waiting 300, give the program time to return from its 300 reboot
    // silence; the loop stops at the first byte received.
    for (int i = 0; i < 20 && answer.empty(); ++i) {
        line.write("#\x06");
        if (const auto b = line.read_byte(300)) answer.push_back(static_cast<char>(*b));
    }
    EXPECT_EQ(answer, "P");
    line.close();
    process.stop();
    EXPECT_THAT(process.transcript_commands(), ::testing::Contains("#:SB1#"));
    // The probe's non-printing byte appears escaped as text in the transcript line.
    EXPECT_THAT(process.transcript_lines(), ::testing::Contains("serial ignored #\\x06"));
}

// An upload announced at 100000 bytes is cut off after 40000. A download command and noise follow:
// NUL, high bytes, stray delimiters and 50000 pattern bytes. The program then runs from its backup
// and no partial /big.dat is left behind.
TEST(ControlBoxProgram, ClientLeavingMidUploadAndNoiseOverRealTcp) {
    sim::SimProcess process({.address = sim::private_loopback_address(2),
                             .arguments = {"--no-serial", "--reboot-silence", "500"}});
    ASSERT_TRUE(process.start()) << process.error();
    {
        SocketClient c;
        ASSERT_TRUE(c.connect(process.address(), sim::command_port));
        c.write(":DOWNNEF100000,/big.dat#");
        EXPECT_EQ(c.read_until('#', 5000), "Start#");
        SocketClient data;
        ASSERT_TRUE(data.connect(process.address(), sim::data_port));
        EXPECT_EQ(data.read_until('#', 5000), "100000,/big.dat#");
        data.write(pattern(40000));
        data.close();
        c.write("#:DOWNLOAD#");
        // The length 11 is needed because the literal starts with a NUL, which would end a plain
        // C-string conversion at once.
        c.write(std::string("\x00\x81\x82\x01\xff\xfe#:::##", 11) + pattern(50000));
        c.close();
    }
    SocketClient after;
    ASSERT_TRUE(after.connect(process.address(), sim::command_port));
    after.write("#:argv0#");
    EXPECT_EQ(after.read_until('#', 5000), "/belvekem/belvekem.backup#");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(process.root() + "/big.dat")));

    // A reboot drops the connection; the ports listen again after the silence.
    after.write("#:reboot#");
    EXPECT_TRUE(after.wait_closed(5000));
    bool back = false;
    // Up to 50 attempts of 200 each wait out the 500 reboot silence set on the command line.
    for (int i = 0; i < 50 && !back; ++i) {
        SocketClient again;
        back = again.connect(process.address(), sim::command_port, 200);
    }
    EXPECT_TRUE(back);
}

// A regular file given to --serial-link makes start fail and stays as it was, not turned into a
// link. A symlink left at that path is pointed at the new pseudo-terminal instead.
TEST(ControlBoxProgram, SerialLinkReplacesALinkButNoFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep me");
    notes.close();
    sim::SimProcess refused({.arguments = {"--serial-link", file.toStdString()}});
    EXPECT_FALSE(refused.start());
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep me");
    EXPECT_FALSE(QFileInfo(file).isSymLink());

    // A link left by an earlier run is replaced.
    const QString link = dir.filePath("ttyCONTROL");
    ASSERT_TRUE(QFile::link(file, link));
    sim::SimProcess process({.address = sim::private_loopback_address(1),
                             .arguments = {"--serial-link", link.toStdString()}});
    ASSERT_TRUE(process.start()) << process.error();
    EXPECT_EQ(QFileInfo(link).symLinkTarget().toStdString(), process.serial_device());
}

}  // namespace
