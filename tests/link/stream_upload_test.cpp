/*
 * Tests the stream upload and the dispatcher that chooses it against StreamPeer, a scripted
 * controller on the platform's fake network. StreamUploadTest opens the command link in its
 * constructor, and each test sets the peer's answers or hooks its byte count before calling
 * stream() or send(). Those write a patterned file and upload it. The assertions then read what
 * the peer saw (commands, received bytes, data connections), the progress and status recorders,
 * and the shared flags transfer_abort_requested and fast_transfer_allowed. DispatchTest checks
 * when a failed or disallowed stream turns fast_transfer_allowed off and the block upload
 * ("#:DOWNLOAD#") runs instead.
 */
#include "link/stream_upload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link/block_request_upload.h"
#include "link_fixture.h"
#include "tools/package_writer.h"

namespace {

using link_test::CountingProgress;
using link_test::RecordingStatus;
using platform::testing::FakePeerEnd;

// The controller's side of the stream on fake sockets: answers ":DOWNNEF" on
// the command socket, greets on the data channel, takes the bytes and confirms
// them once the announced size has arrived.
class StreamPeer {
  public:
    // Both listeners capture this, so the peer has to stay where it is while the network can still
    // call them. As a fixture member it lives for the whole test.
    StreamPeer(platform::testing::FakeNetwork& network, const std::string& address) {
        // Only the newest command connection is kept: a later connect replaces command, and
        // replies go to that one.
        network.listen(address, controller_tcp_port, [this](std::shared_ptr<FakePeerEnd> end) {
            command = end;
            end->on_receive = [this](const std::string& bytes) { on_command_bytes(bytes); };
            return true;
        });
        // Each data connection starts from an empty received buffer, so a test looping over cases
        // sees only the last upload's bytes.
        network.listen(address, data_channel_port, [this](std::shared_ptr<FakePeerEnd> end) {
            ++data_connections;
            data = end;
            received.clear();
            end->on_receive = [this](const std::string& bytes) { on_data(bytes); };
            // By default this echoes the last ":DOWNNEF" request: ":DOWNNEF3000,/d.bin#" gives the
            // greeting "3000,/d.bin#".
            end->send(greeting ? *greeting : announced_size + "," + announced_destination + "#");
            // A zero-byte upload never reaches on_data, so the peer confirms right after greeting;
            // otherwise the empty-file upload would wait for an answer that never comes.
            if (received_size() == 0) confirm();
            return true;
        });
    }

    std::string start_answer = "Start#";
    std::optional<std::string> greeting;  // default: what the command announced
    std::string final_answer = "Downloaded#";
    // Called with the number of stream bytes received so far.
    std::function<void(std::size_t)> on_stream_bytes;

    // Appended to and never cleared by the peer itself; tests clear it by hand between cases.
    std::string commands;  // everything received on the command socket
    std::string received;  // what the last data connection received
    int data_connections = 0;
    std::shared_ptr<FakePeerEnd> command;
    std::shared_ptr<FakePeerEnd> data;

  private:
    // Bytes build up in pending_ until a '#' turns up. The search starts at index 1 so that the
    // leading '#' of "#:system0chmod 755 /d.bin#" is not taken as the end of that line.
    void on_command_bytes(const std::string& bytes) {
        commands += bytes;
        pending_ += bytes;
        const std::size_t end = pending_.find('#', 1);
        if (end == std::string::npos) return;
        const std::string line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        if (line.starts_with(":DOWNNEF")) {
            // Drops the 8-character ":DOWNNEF" prefix and the trailing '#': ":DOWNNEF3000,/d.bin#"
            // gives "3000,/d.bin", so the size is "3000" and the destination "/d.bin". The
            // destination is everything after the first comma, so "/a,b" stays whole.
            const std::string args = line.substr(8, line.size() - 9);
            announced_size = args.substr(0, args.find(','));
            announced_destination = args.substr(args.find(',') + 1);
            command->send(start_answer);
        } else if (line.starts_with("#:system0")) {
            command->send("0#");
        }
    }

    std::size_t received_size() const {
        // Before any ":DOWNNEF" the announced size is empty, and "0" is used then because
        // std::stoul throws on an empty string.
        return static_cast<std::size_t>(std::stoul(announced_size.empty() ? "0" : announced_size));
    }

    // The running total is reported after each chunk, which lets tests raise the abort flag or
    // stall the socket at a chosen byte count. Confirmation is sent only when the total equals the
    // announced size exactly.
    void on_data(const std::string& bytes) {
        received += bytes;
        if (on_stream_bytes) on_stream_bytes(received.size());
        if (received.size() == received_size()) confirm();
    }

    void confirm() { data->send(final_answer); }

    std::string pending_;
    std::string announced_size;
    std::string announced_destination;
};

class StreamUploadTest : public link_test::LinkTest {
  protected:
    // Members, peer included, are built before this body runs, so the listeners already exist when
    // open_link connects to the command port.
    StreamUploadTest() {
        EXPECT_TRUE(folder.isValid());
        EXPECT_TRUE(open_link(link_test::controller_address, 100, 0, sockets.command_socket(),
                              controller_tcp_port));
    }

    // Every call rewrites the same upload.bin and resizes contents, so contents always matches the
    // file most recently made. The i / 1000 term makes the bytes shift every 1000 offsets, so the
    // pattern does not simply repeat every 256 bytes.
    std::string make_file(std::size_t size) {
        const std::string path = folder.filePath("upload.bin").toStdString();
        contents.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            contents[i] = static_cast<char>((i * 13 + i / 1000) & 0xFF);
        std::ofstream(path, std::ios::binary)
            .write(contents.data(), static_cast<std::streamsize>(size));
        return path;
    }

    bool stream(std::size_t size, const std::string& destination = "/d.bin",
                const std::string& permission = {}) {
        return downnef_local_file(make_file(size), destination, permission, status, progress);
    }

    QTemporaryDir folder;
    std::string contents;
    RecordingStatus status;
    CountingProgress progress;
    StreamPeer peer{network, link_test::controller_address};
};

// Besides the bytes, this checks the order on the command socket: the ":DOWNNEF" request comes
// first and the chmod step last. Three progress reports for 3000 bytes means three send calls, the
// last of which reports 1.0.
TEST_F(StreamUploadTest, SendsTheFileAndAppliesThePermission) {
    EXPECT_TRUE(stream(3000, "/d.bin", "755"));
    EXPECT_TRUE(peer.commands.starts_with(":DOWNNEF3000,/d.bin#")) << peer.commands;
    EXPECT_EQ(peer.received, contents);
    EXPECT_TRUE(peer.commands.ends_with("#:system0chmod 755 /d.bin#")) << peer.commands;
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_EQ(progress.fractions.back(), 1.0);
    EXPECT_EQ(progress.fractions.size(), 3U) << "one report per send call";
    EXPECT_FALSE(data_socket().Active()) << "the data channel is closed";
    EXPECT_TRUE(data_receive_queue.empty());
}

// The peer confirms at greeting time, so the upload succeeds with no data send at all and
// therefore no progress report.
TEST_F(StreamUploadTest, EmptyFileSendsNoPiece) {
    EXPECT_TRUE(stream(0));
    EXPECT_TRUE(peer.commands.starts_with(":DOWNNEF0,/d.bin#"));
    EXPECT_TRUE(peer.received.empty());
    EXPECT_TRUE(progress.fractions.empty());
}

// The package is written with a key and read back with the same key. Asking for an entry name the
// package lacks makes the upload fail.
TEST_F(StreamUploadTest, PackageEntryStreamsLikeAFile) {
    const std::string package = folder.filePath("data.dat").toStdString();
    std::string error;
    const std::string entry(2100, 'p');
    ASSERT_TRUE(write_package(package, {{"other", "x"}, {"fw.bin", entry}}, "somekey", error));
    EXPECT_TRUE(downnef_package_file(package, "somekey", "fw.bin", "/fw", {}, status, progress));
    EXPECT_EQ(peer.received, entry);
    EXPECT_FALSE(downnef_package_file(package, "somekey", "missing", "/fw", {}, status, progress));
}

// The greeting's destination must match exactly, case included, and the size must equal the
// announced 100. The size is read leniently: "100abc" and "  +100" pass. A missing comma, a
// missing '#' or a wrong size rejects the greeting, and no byte is sent. A comma inside the
// destination is fine because the match covers everything after the first comma.
TEST_F(StreamUploadTest, GreetingChecks) {
    struct Case {
        std::string destination;
        std::string greeting;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"/d.bin", "100,/d.bin#", true},    {"/d.bin", "100,/D.bin#", false},
        {"/d.bin", "100abc,/d.bin#", true}, {"/d.bin", "  +100,/d.bin#", true},
        {"/d.bin", "101,/d.bin#", false},   {"/d.bin", "100/d.bin#", false},
        {"/d.bin", "100,/d.bin", false},    {"/d.bin", "#", false},
        {"/a,b", "100,/a,b#", true},        {"/a,b", "100,/a#", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting);
        // The greeting stays set on the peer from one case to the next, and each case overwrites
        // it.
        peer.greeting = c.greeting;
        EXPECT_EQ(stream(100, c.destination), c.accepted);
        EXPECT_EQ(peer.received.size(), c.accepted ? 100U : 0U);
    }
}

// The answer must start with "Downloaded#" exactly (case-sensitive); bytes after it are accepted.
// An empty answer makes the upload wait out its timeout, which the 10500 ms bound caps at 10 s
// plus slack.
TEST_F(StreamUploadTest, FinalAnswerChecks) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Downloaded#", true},   {"Downloaded#more", true}, {"downloaded#", false},
        {"XDownloaded#", false}, {"Downloaded", false},     {"", false},
    };
    for (const auto& [answer, accepted] : cases) {
        SCOPED_TRACE(answer);
        peer.final_answer = answer;
        const std::uint32_t start = now();
        EXPECT_EQ(stream(50), accepted);
        EXPECT_LE(now() - start, 10500U) << "the final answer waits at most 10 s";
    }
}

TEST_F(StreamUploadTest, HandshakeFailures) {
    // A refused start means the data channel is never opened.
    peer.start_answer = "Busy#";
    EXPECT_FALSE(stream(10));
    EXPECT_EQ(peer.data_connections, 0);

    peer.start_answer = "Start#";
    // With no listener on the data port, the failure comes within 1 s and puts no text of its own
    // on the status line.
    network.stop_listening(link_test::controller_address, data_channel_port);
    const std::uint32_t start = now();
    EXPECT_FALSE(stream(10));
    EXPECT_LE(now() - start, 1000U);
    EXPECT_TRUE(status.texts.empty()) << "the stream shows no message of its own";
}

TEST_F(StreamUploadTest, UserAbortFinishesThePieceAndFails) {
    struct Case {
        std::size_t size;
        std::size_t abort_after;  // stream bytes received when the user confirms
        std::size_t received;
    };
    // The last case: the abort comes during the last piece, the file arrives
    // whole and the controller confirms it, yet the upload has seen the flag.
    const std::vector<Case> cases = {{10000, 1500, 2048}, {1000, 1, 1000}};
    // The abort flag is shared by all uploads, so each case clears it first. For the 10000-byte
    // case, aborting after 1500 bytes still lets the piece in progress finish, and 2048 bytes
    // arrive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        transfer_abort_requested = false;
        // Capturing c by reference is fine here because the lambda is used only within this loop
        // pass.
        peer.on_stream_bytes = [&c](std::size_t bytes) {
            if (bytes >= c.abort_after) transfer_abort_requested = true;
        };
        EXPECT_FALSE(stream(c.size, "/d.bin", "644"));
        EXPECT_EQ(peer.received.size(), c.received) << "the piece in progress is finished";
        EXPECT_EQ(peer.commands.find("#:system0"), std::string::npos) << "no permission step";
    }
}

TEST_F(StreamUploadTest, StalledDataChannelSkipsPiecesAndTheAnswerDecides) {
    // A send_limit of 0 makes the data socket accept nothing from the moment 1024 bytes have
    // arrived.
    peer.on_stream_bytes = [this](std::size_t bytes) {
        if (bytes >= 1024) data_socket().send_limit = 0;
    };
    const std::uint32_t start = now();
    EXPECT_FALSE(stream(5000));
    EXPECT_EQ(peer.received.size(), 1024U);
    // One 10 s stall, then every later piece is skipped at once, then the
    // final answer's 10 s.
    EXPECT_LT(now() - start, 25000U);
}

// A short hiccup on the LAN must not cost a piece: the stream waits for the
// socket to take bytes again for up to 10 s, then the whole file arrives.
TEST_F(StreamUploadTest, StallShorterThanTheLimitLosesNothing) {
    for (const std::uint32_t stall_ms : {5000U, 9500U}) {
        SCOPED_TRACE(stall_ms);
        // -1 is the value this test uses to let the socket take bytes again. It is set at the
        // start of each pass so that no limit carries over from the previous one.
        data_socket().send_limit = -1;
        std::uint32_t stalled_at = 0;
        peer.on_stream_bytes = [this, stall_ms, &stalled_at](std::size_t bytes) {
            if (bytes != 2048) return;
            data_socket().send_limit = 0;
            stalled_at = now();
            // The release is scheduled in the fixture's clock, so a 9500 ms stall stays just under
            // the 10 s limit.
            at(stalled_at + stall_ms, [this] { data_socket().send_limit = -1; });
        };
        EXPECT_TRUE(stream(6000));
        EXPECT_EQ(peer.received, contents) << "every piece arrives, in order";
        ASSERT_NE(stalled_at, 0U);
        EXPECT_GE(now() - stalled_at, stall_ms);
    }
}

class DispatchTest : public StreamUploadTest {
  protected:
    // Local uploads to "/d.bin" with no permission. The caller's allow_stream decides whether the
    // stream is tried.
    bool send(bool allow_stream, std::size_t size = 10) {
        return send_local_file(allow_stream, make_file(size), "/d.bin", {}, status, progress,
                               false);
    }
};

TEST_F(DispatchTest, StreamSucceedsWhileAllowed) {
    EXPECT_TRUE(send(true));
    EXPECT_TRUE(send(true));
    // Streams that succeed leave the stream allowed, and no block upload is started.
    EXPECT_TRUE(fast_transfer_allowed);
    EXPECT_EQ(peer.commands.find("#:DOWNLOAD#"), std::string::npos);
}

TEST_F(DispatchTest, FailedStreamFallsBackAndSwitchesTheStreamOff) {
    peer.start_answer = "No#";
    // The block request goes out right after the refused ":DOWNNEF" request on the same socket.
    // The peer never answers it, so the whole send fails.
    EXPECT_FALSE(send(true)) << "the block upload finds no controller behind the fake";
    EXPECT_FALSE(fast_transfer_allowed);
    EXPECT_NE(peer.commands.find(":DOWNNEF10,/d.bin##:DOWNLOAD#"), std::string::npos)
        << peer.commands;

    // With fast_transfer_allowed now false, even a peer that would accept the stream gets only the
    // block request.
    peer.commands.clear();
    peer.start_answer = "Start#";
    send(true);
    EXPECT_TRUE(peer.commands.starts_with("#:DOWNLOAD#")) << "no stream tried again";
}

TEST_F(DispatchTest, WrongGreetingOrFinalAnswerFallsBack) {
    for (const bool wrong_greeting : {true, false}) {
        SCOPED_TRACE(wrong_greeting ? "greeting" : "final answer");
        // The flag and the peer's answers are reset in each pass so that the second case is not
        // already off because of the first.
        fast_transfer_allowed = true;
        peer.commands.clear();
        peer.greeting.reset();
        peer.final_answer = "Downloaded#";
        if (wrong_greeting)
            peer.greeting = "10,/D.bin#";
        else
            peer.final_answer = "Failed#";
        send(true);
        EXPECT_FALSE(fast_transfer_allowed);
        EXPECT_NE(peer.commands.find(":DOWNNEF10,/d.bin##:DOWNLOAD#"), std::string::npos)
            << peer.commands;
    }
}

TEST_F(DispatchTest, NotAllowedSwitchesTheStreamOffForTheRun) {
    send(false);
    EXPECT_FALSE(fast_transfer_allowed);
    EXPECT_TRUE(peer.commands.starts_with("#:DOWNLOAD#"));
}

TEST_F(DispatchTest, UserAbortDuringTheStreamSendsNothingMore) {
    // The flag is raised on the first stream byte. The failed stream then leads to no block
    // upload, yet the stream is still switched off.
    peer.on_stream_bytes = [](std::size_t) { transfer_abort_requested = true; };
    EXPECT_FALSE(send(true, 5000));
    EXPECT_FALSE(fast_transfer_allowed);
    EXPECT_EQ(peer.commands.find("#:DOWNLOAD#"), std::string::npos);
}

TEST_F(DispatchTest, SerialLinkGoesStraightToTheBlockUpload) {
    close_link();
    // On a serial link the command socket is unused, so what was sent is read from line().written.
    ASSERT_TRUE(open_serial(100, 115200));
    send(true);
    EXPECT_TRUE(line().written.starts_with("#:DOWNLOAD#")) << line().written;
    EXPECT_EQ(peer.commands.find(":DOWNNEF"), std::string::npos);
}

TEST_F(DispatchTest, AbortConfirmedBeforeTheDispatchSendsNothing) {
    // The user confirmed leaving between two uploads: the block upload must
    // not clear that request and send the file anyway.
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial link" : "socket link, stream not allowed");
        if (serial) {
            close_link();
            ASSERT_TRUE(open_serial(100, 115200));
        }
        transfer_abort_requested = true;
        // allow_stream is true on the serial link and false on the socket link, so both paths
        // reach the block upload. Neither path may clear the flag or write anything.
        EXPECT_FALSE(send(serial));
        EXPECT_TRUE(transfer_abort_requested);
        EXPECT_TRUE(peer.commands.empty()) << peer.commands;
        EXPECT_TRUE(line().written.empty()) << line().written;
    }
}

}  // namespace
