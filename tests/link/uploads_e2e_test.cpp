// The three uploads against controlbox-sim as a separate program, over
// loopback TCP and a pseudo-terminal, on the real platform: files arrive byte
// for byte, broken frames are asked for again, a stalled stream falls back to
// the block protocol, and the user's abort stops each protocol.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "link/testing/link_sockets.h"
#include "link_exchanges.h"
#include "platform/clock.h"
#include "sim/testing/sim_process.h"

namespace {

// Keeps only the last text shown; colour and clearing are ignored.
class QuietStatus final : public TextReceiver {
  public:
    void SetColor(TColor) override {}
    void SetText(std::string text) override { last = std::move(text); }
    void Clear() override {}
    std::string last;
};

// Pumps on every report, as the main window's progress bar does, so that a
// timer can play the user's click also during a serial upload.
class PumpingProgress final : public ProgressUpdate {
  public:
    // Handling pending events on each report lets QTimer::singleShot fire while an upload blocks
    // the test thread.
    void Update(double, double, double) override { platform::process_messages(); }
    std::string ProgressText(double, double, double) override { return {}; }
};

using link_test::Protocol;

class UploadsEndToEnd : public ::testing::Test {
  protected:
    // Closes the link before the simulator process member is destroyed.
    ~UploadsEndToEnd() override { close_link(); }

    void start(std::vector<std::string> arguments = {}) {
        box = std::make_unique<sim::SimProcess>(
            sim::SimProcessSettings{.arguments = std::move(arguments)});
        ASSERT_TRUE(box->start()) << box->error();
    }
    void open_tcp() {
        // A TCP link is opened with baud 0 on the controller port.
        ASSERT_TRUE(open_link(box->address().c_str(), 100, 0, sockets.command_socket(),
                              controller_tcp_port));
    }
    void open_pty() {
        // The serial link runs at 9600 baud over the pseudo-terminal, and port 0 means no TCP
        // port.
        ASSERT_TRUE(
            open_link(box->serial_device().c_str(), 100, 9600, sockets.command_socket(), 0));
    }

    std::string make_file(std::size_t size, unsigned seed) {
        return link_test::write_random_upload(folder, size, seed, contents);
    }

    bool upload(Protocol protocol, const std::string& path, const std::string& destination,
                const std::string& permission = {}) {
        return link_test::upload_local_file(protocol, path, destination, permission, status,
                                            progress);
    }

    QByteArray stored(const std::string& destination) {
        QFile file(QString::fromStdString(box->root() + destination));
        // A missing file reads as an empty array, the same as an empty file; stored_exists tells
        // the two apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool stored_exists(const std::string& destination) {
        return QFile::exists(QString::fromStdString(box->root() + destination));
    }
    // Equal MD5 sums of the stored file and contents stand for byte-for-byte arrival; for a
    // zero-size upload both sides hash the empty input.
    void expect_arrived(const std::string& destination) {
        ASSERT_TRUE(stored_exists(destination)) << destination;
        const QByteArray sent = QByteArray::fromStdString(contents);
        EXPECT_EQ(QCryptographicHash::hash(stored(destination), QCryptographicHash::Md5),
                  QCryptographicHash::hash(sent, QCryptographicHash::Md5))
            << destination;
    }

    QTemporaryDir folder;
    std::string contents;
    QuietStatus status;
    PumpingProgress progress;
    link_testing::LinkSockets sockets;
    std::unique_ptr<sim::SimProcess> box;
};

// Sizes around 1024 test the boundaries of one piece, and 300000 tests a long run of pieces.
const std::vector<std::size_t> sizes = {0, 1, 1023, 1024, 1025, 300000};

TEST_F(UploadsEndToEnd, EveryProtocolOverTcp) {
    start({"--no-serial"});
    open_tcp();
    unsigned seed = 0;
    for (const Protocol protocol : {Protocol::Block, Protocol::Stream, Protocol::CommandChannel}) {
        for (const std::size_t size : sizes) {
            // The protocol's enum value and the size go into the name, so no two runs write the
            // same file.
            const std::string destination =
                "/tcp" + std::to_string(static_cast<int>(protocol)) + "_" + std::to_string(size);
            SCOPED_TRACE(destination);
            EXPECT_TRUE(upload(protocol, make_file(size, ++seed), destination));
            if (protocol == Protocol::CommandChannel && size == 0)
                EXPECT_FALSE(stored_exists(destination)) << "an empty file sends no command";
            else
                expect_arrived(destination);
        }
    }
}

TEST_F(UploadsEndToEnd, BlockAndCommandChannelOverAPseudoTerminal) {
    start();
    open_pty();
    unsigned seed = 100;
    for (const Protocol protocol : {Protocol::Block, Protocol::CommandChannel}) {
        for (const std::size_t size : sizes) {
            const std::string destination =
                "/pty" + std::to_string(static_cast<int>(protocol)) + "_" + std::to_string(size);
            SCOPED_TRACE(destination);
            EXPECT_TRUE(upload(protocol, make_file(size, ++seed), destination));
            if (protocol == Protocol::CommandChannel && size == 0)
                EXPECT_FALSE(stored_exists(destination));
            else
                expect_arrived(destination);
        }
    }
}

TEST_F(UploadsEndToEnd, CorruptedFramesAreAskedAgain) {
    // The faults make the simulator send broken or missing frames, which the block upload has to
    // ask for again.
    start({"--corrupt-frames", "1,4,5", "--drop-frames", "8", "--request-timeout", "1000"});
    open_pty();
    EXPECT_TRUE(upload(Protocol::Block, make_file(12000, 7), "/fw.bin", "644"));
    expect_arrived("/fw.bin");
    box->stop();
    const std::vector<std::string> commands = box->transcript_commands();
    ASSERT_FALSE(commands.empty());
    // The permission step is the simulator's last recorded command, so it ran only after every
    // frame had been recovered.
    EXPECT_EQ(commands.back(), "#:system0chmod 644 /fw.bin#");
}

TEST_F(UploadsEndToEnd, StalledStreamFallsBackToTheBlockProtocol) {
    start({"--no-serial", "--stall-data-channel"});
    open_tcp();
    // The stalled stream fails, and the dispatcher still delivers the file by block upload; it
    // also switches the stream off.
    EXPECT_TRUE(send_local_file(true, make_file(5000, 8), "/s.bin", {}, status, progress, false));
    expect_arrived("/s.bin");
    EXPECT_FALSE(fast_transfer_allowed);
    box->stop();
    const std::vector<std::string> commands = box->transcript_commands();
    ASSERT_GE(commands.size(), 2U);
    EXPECT_EQ(commands[0], ":DOWNNEF5000,/s.bin#");
    EXPECT_EQ(commands[1], "#:DOWNLOAD#");
}

TEST_F(UploadsEndToEnd, TheUsersAbortStopsEachProtocol) {
    start();
    // The timer fires only when events are processed, and that happens through PumpingProgress
    // reports during the upload.
    auto click_exit_after = [](int ms) {
        QTimer::singleShot(ms, [] { transfer_abort_requested = true; });
    };

    open_tcp();
    click_exit_after(100);
    // 3000000 bytes keeps the stream busy well past 100 ms. The aborted stream leaves no file
    // behind.
    EXPECT_FALSE(send_local_file(true, make_file(3000000, 9), "/stream.bin", "644", status,
                                 progress, false));
    EXPECT_FALSE(stored_exists("/stream.bin"));

    click_exit_after(100);
    EXPECT_FALSE(upload(Protocol::Block, make_file(3000000, 10), "/block.bin", "644"));
    EXPECT_FALSE(stored_exists("/block.bin"));
    close_link();

    open_pty();
    click_exit_after(100);
    EXPECT_FALSE(upload(Protocol::CommandChannel, make_file(3000000, 11), "/lem.bin", "644"));
    const QByteArray partial = stored("/lem.bin");
    // On the command channel the partial file holds whole 10240-byte blocks, more than none and
    // less than the full size.
    EXPECT_GT(partial.size(), 0);
    EXPECT_EQ(partial.size() % 10240, 0) << "the block in progress is finished";
    EXPECT_LT(partial.size(), 3000000);

    box->stop();
    for (const std::string& command : box->transcript_commands()) {
        EXPECT_EQ(command.find("chmod"), std::string::npos) << "no permission step";
    }
    // Only the explicit block upload counts, so the aborted stream did not fall back.
    int block_starts = 0;
    for (const std::string& command : box->transcript_commands())
        block_starts += command == "#:DOWNLOAD#" ? 1 : 0;
    EXPECT_EQ(block_starts, 1) << "no block upload after the aborted stream";
}

}  // namespace
