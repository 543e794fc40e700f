// The serial console, the low-level program and bad input, over the fakes.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "platform/settings.h"
#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "sim/testing/fake_controller.h"
#include "sim_clients.h"

namespace {

using platform::testing::FakeClock;
using platform::testing::FakeNetwork;
using platform::testing::FakeSerialSystem;
using simtest::SerialClient;
using simtest::SocketClient;
using Kind = sim::TranscriptEntry::Kind;

const std::string address = "10.1.2.5";

class Box : public ::testing::Test {
  protected:
    FakeClock clock;
    FakeSerialSystem serial;
    FakeNetwork network;
    std::unique_ptr<sim::FakeController> box;
    SerialClient line;

    void start(sim::ControllerOptions options = {}) {
        box = std::make_unique<sim::FakeController>(
            std::move(options), sim::FakeWiring{&serial, "ttyS0", &network, address});
        box->install_main_program("2.14.14");
        box->power_on();
    }
};

TEST_F(Box, ConsoleLogsInAndRunsTypedLines) {
    start();
    box->files().write("/belvekem/belvekem.new", "version 2.15.0\n");
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:TERMINAL#");
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 57600, 2000));
    line.write("root\nwrong\n");
    line.write("mv -f /belvekem/belvekem.new /belvekem/belvekem\n");  // taken as the user name
    line.write("x\n");
    line.write("root\n" + platform::root_password() + "\n");
    line.write("mv -f /belvekem/belvekem.new /belvekem/belvekem\n\n");
    line.write("chmod a+wx /belvekem/belvekem\n");
    EXPECT_EQ(box->files().read("/belvekem/belvekem").value_or(""), "version 2.15.0\n");
    line.write("init 3\n");
    line.close();

    // Back to the controller program at 9600 bps; the console's speed is gone.
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#\x06");
    EXPECT_EQ(line.read_byte(5000).value_or(0), 'P');
    EXPECT_EQ(box->transcript().lines(),
              (std::vector<std::string>{"root", "mv -f /belvekem/belvekem.new /belvekem/belvekem",
                                        "root", "mv -f /belvekem/belvekem.new /belvekem/belvekem",
                                        "", "chmod a+wx /belvekem/belvekem", "init 3"}));
    for (const auto& e : box->transcript().entries()) {
        EXPECT_EQ(e.bytes.find(platform::root_password()), std::string::npos) << e.bytes;
    }
}

TEST_F(Box, ConsoleRebootTypedAfterLogin) {
    start();
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#:TERMINAL#");
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 57600, 2000));
    line.write("root\n" + platform::root_password() + "\nreboot\n");
    EXPECT_EQ(box->controller().phase(), sim::Controller::Phase::Rebooting);
}

TEST_F(Box, LowLevelProgramOverTheSerialLine) {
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

TEST_F(Box, LowLevelProgramOverTheLanAndItsWindow) {
    sim::ControllerOptions o;
    o.low_level_window_ms = 30000;
    start(o);
    SocketClient program;
    EXPECT_FALSE(program.connect(address, 3490, 500));
    SocketClient low;
    ASSERT_TRUE(low.connect(address, 3493));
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
    ASSERT_TRUE(after.connect(address, 3490));
    after.write("#\x06");
    EXPECT_EQ(after.read_until('P', 5000), "P");
    SocketClient low_again;
    EXPECT_FALSE(low_again.connect(address, 3493, 500));
}

TEST(BoxRobustness, NoiseAndMalformedCommandsNeverWriteOutsideTheRoot) {
    FakeClock clock;
    FakeSerialSystem serial;
    FakeNetwork network;
    QTemporaryDir outer;
    const QString root = outer.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root));
    sim::ControllerOptions o;
    o.root = root.toStdString();
    sim::FakeController box(o, {&serial, "ttyS0", &network, address});
    box.install_main_program("2.14.14");
    box.power_on();

    std::mt19937 random(4711);
    std::string noise;
    for (int i = 0; i < 200000; ++i) noise.push_back(static_cast<char>(random() & 0xFF));
    const std::string malformed[] = {
        "#:#",
        ":#",
        "#:SB#",
        "#:SB99999999999999999#",
        ":mdfile0#",
        ":catfile0,#",
        ":catfile0,/../../etc/passwd#",
        ":downlem#",
        ":truncfile-1,/x#",
        ":testfile0#",
        "#:DOWNNEF#",
        ":system0#",
        ":system0mv -f /a /../b#",
        ":system0cp /belvekem/belvekem /../../copy#",
        ":system0md5sum /belvekem/belvekem > /../../sum#",
        "#:system0touch -t 201903070905.42 /../x#",
        std::string(100000, 'A') + "#",
        ":" + std::string(20000, 'B') + "#",
        "#:DOWNLOAD#" + std::string(5000, '\x81') + "\x01",
    };

    SerialClient line;
    ASSERT_TRUE(line.open("ttyS0", 9600));
    SocketClient c;
    ASSERT_TRUE(c.connect(address, 3490));
    line.write(noise.substr(0, 20000));
    c.write(noise);
    for (const std::string& m : malformed) {
        line.write(m);
        c.write(m);
    }
    line.read_for(30000);
    c.read_for(30000);
    line.write("#:GVN#");
    EXPECT_EQ(line.read_until('#', 5000).substr(0, 8), "2.14.14#");

    // A client that connects and disconnects mid-upload leaves nothing behind.
    SocketClient d;
    ASSERT_TRUE(d.connect(address, 3490));
    d.write(":DOWNNEF1000,/half.dat#");
    d.close();
    SocketClient e;
    if (e.connect(address, 3494)) {
        e.write(std::string(10, 'x'));
        e.close();
    }
    EXPECT_FALSE(box.files().exists("/half.dat"));

    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"root"});
    // Still serving.
    SocketClient f;
    ASSERT_TRUE(f.connect(address, 3490));
    f.write("#:argv0#");
    EXPECT_EQ(f.read_until('#', 5000), "/belvekem/belvekem#");
}

std::string random_bytes(std::mt19937& random, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(random() & 0xFF));
    return out;
}

// Random bytes on every channel and in every state that reads them
// differently: the commands, a block upload, a stream, the serial console,
// and the low-level program before and after its access code.
TEST(BoxRobustness, RandomBytesOnEveryChannelAndInEveryState) {
    FakeClock clock;
    FakeSerialSystem serial;
    FakeNetwork network;
    QTemporaryDir outer;
    const QString root = outer.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root));
    std::mt19937 random(1234);
    {
        sim::ControllerOptions o;
        o.root = root.toStdString();
        sim::FakeController box(o, {&serial, "ttyS0", &network, address});
        box.install_main_program("2.14.14");
        box.power_on();
        for (int round = 0; round < 20; ++round) {
            SocketClient c;
            ASSERT_TRUE(c.connect(address, 3490));
            c.write(round % 2 == 0 ? "#:DOWNLOAD#" : ":DOWNNEF3000,/streamed.dat#");
            c.write(random_bytes(random, 3000));
            SocketClient d;
            if (d.connect(address, 3494, 200)) d.write(random_bytes(random, 3000));
            c.read_for(100);
            d.close();
            c.close();
        }
        SerialClient line;
        ASSERT_TRUE(line.open("ttyS0", 9600));
        line.write("#:DOWNLOAD#" + random_bytes(random, 3000));
        line.read_for(20000);
        line.write("#:TERMINAL#");
        line.close();
        ASSERT_TRUE(line.open("ttyS0", 57600, 2000));
        // A user name of noise, refused with an empty password, then the login.
        std::string name = random_bytes(random, 3000);
        name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
        line.write(name + "\n\nroot\n" + platform::root_password() + "\n");
        line.write(random_bytes(random, 3000) + "\ninit 3\n");
        line.close();

        ASSERT_TRUE(line.open("ttyS0", 9600));
        line.read_for(1000);  // what the console said before the restart
        line.write("#:GVN#");
        EXPECT_EQ(line.read_until('#', 5000), "2.14.14#");
        SocketClient f;
        ASSERT_TRUE(f.connect(address, 3490));
        f.write("#:argv0#");
        EXPECT_EQ(f.read_until('#', 5000), "/belvekem/belvekem#");
    }
    {
        sim::ControllerOptions o;
        o.root = root.toStdString();
        o.low_level_window_ms = 600000;
        sim::FakeController box(o, {&serial, "ttyS0", &network, address});
        box.power_on();
        const std::string enter = ":" + platform::low_level_access_code() + "#";
        for (int round = 0; round < 20; ++round) {
            SocketClient low;
            ASSERT_TRUE(low.connect(address, 3493));
            low.write(random_bytes(random, 2000));
            low.write(enter + random_bytes(random, 2000));
            low.read_for(100);
            low.close();
        }
        SerialClient line;
        ASSERT_TRUE(line.open("ttyS0", 9600));
        line.write(random_bytes(random, 2000) + enter + random_bytes(random, 2000) + "#");
        line.read_for(10000);
        SocketClient low;
        ASSERT_TRUE(low.connect(address, 3493));
        low.write(enter + ":GVN#");
        EXPECT_EQ(low.read_until('#', 5000), "EM1#");
    }
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"root"});
}

}  // namespace
