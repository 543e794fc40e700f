// The serial console and bad input, over the fakes.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "platform/settings.h"
#include "sim/controller.h"
#include "sim_clients.h"
#include "stand_in_fixture.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;
using Kind = sim::TranscriptEntry::Kind;

const std::string address = "10.1.2.5";

class Box : public simtest::StandInOnFakes {
  protected:
    Box() : StandInOnFakes(address) {}

    SerialClient line;
};

TEST_F(Box, ConsoleLogsInAndRunsTypedLines) {
    start();
    // The file is put in the box's file system first, for the mv typed below to move.
    box->files().write("/belvekem/belvekem.new", "version 2.15.0\n");
    ASSERT_TRUE(line.open("ttyS0", 9600));
    // This command at 9600 bps hands the line to the console, which the test then reaches at 57600
    // bps.
    line.write("#:TERMINAL#");
    line.close();
    ASSERT_TRUE(line.open("ttyS0", 57600, 2000));
    line.write("root\nwrong\n");
    // After the failed password the console asks for a user name again, so this line is taken as
    // one and "x" as its password.
    line.write("mv -f /belvekem/belvekem.new /belvekem/belvekem\n");  // taken as the user name
    line.write("x\n");
    line.write("root\n" + platform::root_password() + "\n");
    line.write("mv -f /belvekem/belvekem.new /belvekem/belvekem\n\n");
    line.write("chmod a+wx /belvekem/belvekem\n");
    // The file has moved, so the mv reached the shell after the successful login.
    EXPECT_EQ(box->files().read("/belvekem/belvekem").value_or(""), "version 2.15.0\n");
    // init 3 leaves the console and brings the controller program back.
    line.write("init 3\n");
    line.close();

    // Back to the controller program at 9600 bps; the console's speed is gone.
    ASSERT_TRUE(line.open("ttyS0", 9600));
    line.write("#\x06");
    // A probe answered with 'P' shows the controller program is serving again.
    EXPECT_EQ(line.read_byte(5000).value_or(0), 'P');
    // The transcript keeps user names, typed commands and the empty line, but no password, so
    // "wrong", "x" and the real password are all absent.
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
    // The controller is in its Rebooting phase right after reboot is typed.
    EXPECT_EQ(box->controller().phase(), sim::Controller::Phase::Rebooting);
}

std::string random_bytes(std::mt19937& random, std::size_t n) {
    std::string out;
    // The low byte of each generator output is used, and fixed seeds make every run repeat the
    // same bytes.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(random() & 0xFF));
    return out;
}

// A stand-in kept in a root folder inside a folder of its own, where nothing
// else may ever appear.
class BoxRobustness : public simtest::StandInOnFakes {
  protected:
    BoxRobustness() : StandInOnFakes(address) {}

    // The root folder is created inside outer before the box starts in it.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root)); }

    sim::ControllerOptions rooted() const {
        sim::ControllerOptions o;
        o.root = root.toStdString();
        return o;
    }

    QStringList outer_entries() const {
        // Everything in outer is listed, hidden entries included, so any stray file next to root
        // would show.
        return QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir outer;
    // Declared after outer, so outer exists when this initialiser reads its path.
    const QString root = outer.path() + "/root";
};

TEST_F(BoxRobustness, NoiseAndMalformedCommandsNeverWriteOutsideTheRoot) {
    start(rooted());

    std::mt19937 random(4711);
    const std::string noise = random_bytes(random, 200000);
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
    ASSERT_TRUE(c.connect(address, sim::command_port));
    // The serial line gets only the first 20000 bytes of the noise, while the socket gets all of
    // it.
    line.write(noise.substr(0, 20000));
    c.write(noise);
    for (const std::string& m : malformed) {
        line.write(m);
        c.write(m);
    }
    // Replies drawn by the noise are read and dropped, so they cannot mix with the version answer
    // below.
    line.read_for(30000);
    c.read_for(30000);
    line.write("#:GVN#");
    // The default firmware answers with this version, which shows the box still responds after the
    // noise.
    EXPECT_EQ(line.read_until('#', 5000).substr(0, 8), "2.14.14#");

    // A client that connects and disconnects mid-upload leaves nothing behind.
    SocketClient d;
    ASSERT_TRUE(d.connect(address, sim::command_port));
    // An upload is announced on the command port and dropped before any data arrives.
    d.write(":DOWNNEF1000,/half.dat#");
    d.close();
    SocketClient e;
    // The data connection may be refused, so its bytes are written only if it opened.
    if (e.connect(address, sim::data_port)) {
        e.write(std::string(10, 'x'));
        e.close();
    }
    EXPECT_FALSE(box->files().exists("/half.dat"));

    // Nothing may appear next to root in outer.
    EXPECT_EQ(outer_entries(), QStringList{"root"});
    // Still serving.
    SocketClient f;
    ASSERT_TRUE(f.connect(address, sim::command_port));
    f.write("#:argv0#");
    // argv0 is answered over a fresh connection, which shows the box is still serving.
    EXPECT_EQ(f.read_until('#', 5000), "/belvekem/belvekem#");
}

// Random bytes on every channel and in every state that reads them
// differently: the commands, a block upload, a stream, the serial console,
// and the low-level program before and after its access code.
TEST_F(BoxRobustness, RandomBytesOnEveryChannelAndInEveryState) {
    std::mt19937 random(1234);
    {
        start(rooted());
        for (int round = 0; round < 20; ++round) {
            SocketClient c;
            ASSERT_TRUE(c.connect(address, sim::command_port));
            // Even rounds start a block upload and odd rounds a stream to a file.
            c.write(round % 2 == 0 ? "#:DOWNLOAD#" : ":DOWNNEF3000,/streamed.dat#");
            c.write(random_bytes(random, 3000));
            SocketClient d;
            // The data port may not accept within 200 ms, and the round carries on either way.
            if (d.connect(address, sim::data_port, 200)) d.write(random_bytes(random, 3000));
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
        // With its newlines removed, the noise is a single user-name line, and the empty line
        // after it is the refused password.
        name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
        line.write(name + "\n\nroot\n" + platform::root_password() + "\n");
        line.write(random_bytes(random, 3000) + "\ninit 3\n");
        line.close();

        ASSERT_TRUE(line.open("ttyS0", 9600));
        line.read_for(1000);  // what the console said before the restart
        line.write("#:GVN#");
        EXPECT_EQ(line.read_until('#', 5000), "2.14.14#");
        SocketClient f;
        ASSERT_TRUE(f.connect(address, sim::command_port));
        f.write("#:argv0#");
        EXPECT_EQ(f.read_until('#', 5000), "/belvekem/belvekem#");
    }
    {
        sim::ControllerOptions o = rooted();
        // The window is long enough that the low-level program stays reachable for the whole
        // block.
        o.low_level_window_ms = 600000;
        start(o, false);
        const std::string enter = ":" + platform::low_level_access_code() + "#";
        for (int round = 0; round < 20; ++round) {
            SocketClient low;
            ASSERT_TRUE(low.connect(address, sim::low_level_port));
            low.write(random_bytes(random, 2000));
            // Each connection puts noise both before and after the access code.
            low.write(enter + random_bytes(random, 2000));
            low.read_for(100);
            low.close();
        }
        SerialClient line;
        ASSERT_TRUE(line.open("ttyS0", 9600));
        line.write(random_bytes(random, 2000) + enter + random_bytes(random, 2000) + "#");
        line.read_for(10000);
        SocketClient low;
        ASSERT_TRUE(low.connect(address, sim::low_level_port));
        low.write(enter + ":GVN#");
        // The low-level program answers GVN with its own version reply.
        EXPECT_EQ(low.read_until('#', 5000), "EM1#");
    }
    box.reset();  // nor once switched off
    EXPECT_EQ(outer_entries(), QStringList{"root"});
}

}  // namespace
