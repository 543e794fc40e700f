// The real implementations against real files, a pseudo-terminal and a
// loopback TCP server.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fstream>

#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_time.h"
#include "platform/foreign_settings.h"
#include "platform/serial_port.h"
#include "platform/settings.h"

namespace {

using namespace platform;

// The file is written in binary mode and replaces any earlier content, and an empty string leaves
// an empty file.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileInfoTest, SizesTimesAndMissingFiles) {
    QTemporaryDir dir;
    const std::string empty = dir.filePath("empty").toStdString();
    const std::string full = dir.filePath("full").toStdString();
    write_file(empty, "");
    write_file(full, "12345");
    // An empty file reports 0 and a missing one -1, so the size alone tells absence apart from
    // emptiness.
    EXPECT_EQ(file_size(empty), 0);
    EXPECT_EQ(file_size(full), 5);
    EXPECT_EQ(file_size(dir.filePath("missing").toStdString()), -1);
    EXPECT_EQ(file_last_write_time(dir.filePath("missing").toStdString()), 0u);
    EXPECT_FALSE(file_exists(dir.filePath("missing").toStdString()));
    EXPECT_TRUE(file_attributes(dir.path().toStdString()).directory);

    // A file written just now carries about the current time.
    const std::uint64_t now = current_file_time();
    const std::uint64_t written = file_last_write_time(full);
    // File times count 100 ns units, so 10 × 10000000 is 10 seconds either way, and the
    // subtraction is ordered so the unsigned result cannot go below zero.
    EXPECT_LT(written > now ? written - now : now - written, 10ULL * 10000000ULL);
    LocalTime local;
    ASSERT_TRUE(file_last_write_local_time(full, local));
    // This is only a sanity check that the local-time conversion yields a plausible year.
    EXPECT_GE(local.year, 2020);
}

TEST(FileInfoTest, ANamedPipeNeverBlocks) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("asteroid.dat").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the pipe: a blocking open would hang here.
    EXPECT_EQ(file_size(fifo), 0);
    // The size and a nonzero write time are both obtained while no writer ever opens the pipe.
    EXPECT_NE(file_last_write_time(fifo), 0u);
}

TEST(FileInfoTest, FileTimeEpoch) {
    // This is the Unix epoch counted in 100 ns units from 1601, the file-time origin.
    EXPECT_EQ(file_time_from_unix_ms(0), 116444736000000000ULL);
    // A millisecond value survives the trip to file time and back unchanged.
    EXPECT_EQ(unix_ms_from_file_time(file_time_from_unix_ms(1234567)), 1234567);
}

TEST(FileInfoTest, RenameReplacesTheTarget) {
    QTemporaryDir dir;
    const std::string from = dir.filePath("new.tmp").toStdString();
    const std::string to = dir.filePath("catalogue.dat").toStdString();
    write_file(to, "old");
    write_file(from, "new content");
    // The older target is overwritten and takes the 11 bytes of "new content".
    ASSERT_TRUE(rename_replacing(from, to));
    EXPECT_EQ(file_size(to), 11);
    EXPECT_FALSE(file_exists(from));
    // A second rename fails because the source is already gone.
    EXPECT_FALSE(rename_replacing(from, to));
}

TEST(SettingsTest, FormValuesRoundTripAndSecretsHaveDefaults) {
    // A key that was never written reads as no value rather than 0.
    EXPECT_FALSE(read_form_int("never_stored").has_value());
    write_form_int("current_bps_selection", 5);
    EXPECT_EQ(read_form_int("current_bps_selection"), 5);
    write_form_setting("current_port_selection", "x7");
    // Stored text that is not a whole number also reads as no value.
    EXPECT_FALSE(read_form_int("current_port_selection").has_value());

    // Each stored spelling is paired with the bool it must read as, and the last one is neither
    // and gives no value.
    const struct {
        const char* stored;
        std::optional<bool> read;
    } bools[] = {{"TRUE", true},         {"yes", true}, {"Y", true},
                 {"FALSE", false},       {"no", false}, {"N", false},
                 {"maybe", std::nullopt}};
    for (const auto& b : bools) {
        write_form_setting("CheckBox1.Checked", b.stored);
        EXPECT_EQ(read_form_bool("CheckBox1.Checked"), b.read) << b.stored;
    }
    write_form_bool("CheckBox2.Checked", true);
    // write_form_bool stores the upper-case word.
    EXPECT_EQ(read_form_setting("CheckBox2.Checked"), "TRUE");

    // The built-in values are fixed: the package key is 22 lower-case letters and the low-level
    // access code is 12 characters.
    EXPECT_EQ(root_password(), "tv5813pxo");
    EXPECT_EQ(factory_authorization_code(), "71526039418275306194");
    EXPECT_EQ(package_key().size(), 22u);
    for (char c : package_key()) EXPECT_TRUE(c >= 'a' && c <= 'z');
    EXPECT_EQ(low_level_access_code().size(), 12u);
}

// Another program's system-wide settings, as that program writes them; the
// system folder is redirected to a temporary one for the test.
TEST(ForeignSettingsTest, ReadsNumbersAndTextsAndTellsWrongTypes) {
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    // This points the system-scope native settings at the temporary folder, where on Linux they
    // are INI files named folder/organisation/application.conf, the file written below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    ASSERT_TRUE(QDir(system.path()).mkdir("Velcaro"));
    // Each key covers one case: a small number, a text, 4294967296 (one past the unsigned 32-bit
    // range), a word and a comma list, which QSettings reads as a list of texts.
    write_file(system.path().toStdString() + "/Velcaro/Orinda.conf",
               "[AppData]\nInstalled=1\nInstallPath=/opt/orinda\nLarge=4294967296\n"
               "Word=yes\nList=a, b\n");
    const ForeignSettingsKey key{"Velcaro", "Orinda", "AppData"};
    const ForeignSettingsKey absent{"Velcaro", "Nothing", "AppData"};
    ForeignSettings& s = foreign_settings();

    EXPECT_EQ(s.read_number(key, "Installed").lookup, ForeignLookup::found);
    EXPECT_EQ(s.read_number(key, "Installed").value, 1);
    EXPECT_EQ(s.read_text(key, "InstallPath").lookup, ForeignLookup::found);
    EXPECT_EQ(s.read_text(key, "InstallPath").value, "/opt/orinda");
    EXPECT_EQ(s.read_number(key, "Large").lookup, ForeignLookup::wrong_type);
    EXPECT_EQ(s.read_number(key, "Word").lookup, ForeignLookup::wrong_type);
    EXPECT_EQ(s.read_text(key, "List").lookup, ForeignLookup::wrong_type);
    // A missing value and a missing application both read as missing, not as wrong_type.
    EXPECT_EQ(s.read_number(key, "Missing").lookup, ForeignLookup::missing);
    EXPECT_EQ(s.read_text(absent, "InstallPath").lookup, ForeignLookup::missing);
}

class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // openpty fills name_ with the slave's device path, and the tests open the port by that
        // name.
        ASSERT_EQ(openpty(&master_, &slave_, name_, nullptr, nullptr), 0);
        // Only the master stays open here: the port under test opens the slave by name.
        ::close(slave_);
    }
    // Tests that close the master themselves set master_ to -1 first.
    void TearDown() override { ::close(master_); }
    int master_ = -1;
    int slave_ = -1;
    char name_[256] = {};
};

TEST_F(PtyTest, OpensExclusivelyReadsWithinTheTimeOutAndWrites) {
    auto port = make_serial_port();
    ASSERT_TRUE(port->open(name_));
    EXPECT_FALSE(make_serial_port()->open(name_)) << "a held port must not be shared";
    ASSERT_TRUE(port->set_line(115200));
    SerialTimeouts t;
    t.read_total_constant = 100;
    t.write_total_constant = 100;
    ASSERT_TRUE(port->set_timeouts(t));
    SerialTimeouts back;
    ASSERT_TRUE(port->get_timeouts(back));
    // get_timeouts returns exactly what set_timeouts stored, compared as a whole.
    EXPECT_EQ(back, t);

    std::uint8_t b = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(port->read_byte(b));
    // With no input the read fails only after the 100 ms read constant, and 90 leaves room for
    // timer granularity.
    EXPECT_GE(timer.elapsed(), 90);

    // Bytes written to the master arrive as input on the slave that the port reads.
    ASSERT_EQ(::write(master_, "A", 1), 1);
    ASSERT_TRUE(port->read_byte(b));
    EXPECT_EQ(b, 'A');

    ASSERT_TRUE(port->write_byte('#'));
    char c = 0;
    ASSERT_EQ(::read(master_, &c, 1), 1);
    EXPECT_EQ(c, '#');

    ASSERT_EQ(::write(master_, "zz", 2), 2);
    ::usleep(20000);
    EXPECT_TRUE(port->purge_input());
    // With the bytes purged, this read waits out its time-out and fails.
    EXPECT_FALSE(port->read_byte(b));
    port->close();
    // A temporary port can open the device once the first port has closed it.
    EXPECT_TRUE(make_serial_port()->open(name_)) << "closed port is free again";
}

// An adapter unplugged while the port is open: every read and write then
// fails at once, and a port that still counted as open would make the link's
// waits spin instead of waiting and opening the port again.
TEST_F(PtyTest, ALineThatGoesAwayClosesThePort) {
    // The same case runs once for a read and once for a write, and the first pass uses the pty
    // from SetUp.
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        if (!reading) {
            // The first pass closed the master, so the second pass needs a new pty.
            ASSERT_EQ(openpty(&master_, &slave_, name_, nullptr, nullptr), 0);
            ::close(slave_);
        }
        auto port = make_serial_port();
        ASSERT_TRUE(port->open(name_));
        ASSERT_TRUE(port->set_line(9600));
        SerialTimeouts t;
        t.read_total_constant = 2000;
        t.write_total_constant = 2000;
        ASSERT_TRUE(port->set_timeouts(t));
        ::close(master_);
        // Marking it -1 keeps TearDown and the next pass from closing a descriptor number that may
        // have been reused.
        master_ = -1;
        std::uint8_t b = 0;
        EXPECT_FALSE(reading ? port->read_byte(b) : port->write_byte('#'));
        // The failed call must also leave the port marked closed.
        EXPECT_FALSE(port->is_open());
    }
}

TEST(SerialTest, MissingDeviceIsRefused) {
    auto port = make_serial_port();
    EXPECT_FALSE(port->open("/dev/zanter-no-such-port"));
    EXPECT_FALSE(port->is_open());
}

TEST(ClientSocketTest, EventsArriveWhileMessagesArePumped) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort reads back.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto socket = make_client_socket();
    std::string received;
    socket->OnRead = [&](ClientSocket& s) {
        std::string buf(static_cast<std::size_t>(s.ReceiveLength()), '\0');
        const int n = s.ReceiveBuf(buf.data(), static_cast<int>(buf.size()));
        buf.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        received += buf;
    };
    socket->Address = "127.0.0.1";
    socket->Port = server.serverPort();
    socket->Open();
    // Connection events arrive only while messages are pumped, and 200 rounds of pump plus a 5 ms
    // sleep allow about a second.
    for (int i = 0; i < 200 && !socket->Active(); ++i) {
        process_messages();
        sleep_ms(5);
    }
    ASSERT_TRUE(socket->Active());
    // The pumps above may already have accepted it.
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(2000));
    QTcpSocket* peer = server.nextPendingConnection();
    EXPECT_EQ(socket->SendBuf("#:GVN#", 6), 6);
    ASSERT_TRUE(peer->waitForReadyRead(2000));
    EXPECT_EQ(peer->readAll().toStdString(), "#:GVN#");
    peer->write("2.9.16#");
    peer->flush();
    // The loop pumps until all seven reply bytes have arrived, since they may come over more than
    // one read event.
    for (int i = 0; i < 200 && received.size() < 7; ++i) {
        process_messages();
        sleep_ms(5);
    }
    EXPECT_EQ(received, "2.9.16#");
    socket->Close();
    EXPECT_FALSE(socket->Active());
}

TEST(ClientSocketTest, RefusedConnectionReportsThroughTheErrorEvent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    // Closing the server right after listening leaves a port with no listener, so the connection
    // is refused.
    server.close();
    auto socket = make_client_socket();
    int errors = 0;
    socket->OnError = [&](ClientSocket&, SocketErrorKind, int& code) {
        code = 0;
        ++errors;
    };
    socket->Address = "127.0.0.1";
    socket->Port = port;
    socket->Open();
    for (int i = 0; i < 200 && errors == 0; ++i) {
        process_messages();
        sleep_ms(5);
    }
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(socket->Active());
    // An inactive socket sends nothing and returns 0.
    EXPECT_EQ(socket->SendBuf("x", 1), 0);
}

}  // namespace
