/*
 * Drives download_local_file over a fake serial line against BlockPeer, a scripted controller side
 * of the block protocol. The helpers build frames the same way the protocol does: a little-endian
 * length, the payload, a CRC32, 7-bit packing and 0x00/0x01 markers. Each test gives the peer a
 * list of turns; the peer waits for "#:DOWNLOAD#", feeds the first turn, then feeds one more after
 * every answer frame it decodes, so the upload's replies pace the script. The fixture opens the
 * serial link, writes a patterned file of a given size and computes the block payloads the peer
 * should receive, while RecordingStatus and CountingProgress capture status texts and fractions.
 */
#include "link/block_request_upload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "link/frame_coding.h"
#include "link_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using link_test::RecordingStatus;

// The length comes first in 4 little-endian bytes, then the payload; a 4-byte payload gives 04 00
// 00 00 followed by its bytes.
Bytes record_of(const Bytes& payload) {
    Bytes record;
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// Little-endian: 0x0102 becomes 02 01 00 00.
Bytes u32_bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The line form of a record with its CRC; crc_flip spoils the CRC.
std::string line_frame(Bytes record, std::uint32_t crc_flip = 0) {
    // The CRC covers the length and the payload; a non-zero crc_flip gives a CRC the receiver must
    // reject.
    const std::uint32_t crc =
        compute_crc32(record.data(), static_cast<std::uint32_t>(record.size())) ^ crc_flip;
    const Bytes crc_bytes = u32_bytes(crc);
    record.insert(record.end(), crc_bytes.begin(), crc_bytes.end());
    const Bytes groups = pack_7bit(record);
    // The frame opens with 0x00 and closes with 0x01, the markers that both BlockPeer and the
    // upload scan for.
    std::string line(1, '\0');
    line.append(groups.begin(), groups.end());
    line.push_back('\x01');
    return line;
}

// A request's payload is the wanted block number; the answer to request 0 is the name record, and
// blocks are counted from 1.
std::string request(std::uint32_t n) {
    return line_frame(record_of(u32_bytes(n)));
}
// A one-letter record: 'E' ends the transfer and 'A' aborts it in the tests below.
std::string mark(char letter) {
    return line_frame(record_of({static_cast<std::uint8_t>(letter)}));
}

class CountingProgress final : public ProgressUpdate {
  public:
    // Only the fraction is kept, because the tests compare the exact sequence of fractions.
    void Update(double fraction, double, double) override { fractions.push_back(fraction); }
    std::string ProgressText(double fraction, double, double) override {
        return "progress " + std::to_string(fraction);
    }
    std::vector<double> fractions;
};

// The controller's side of the block protocol on the fake serial line: after
// "#:DOWNLOAD#" it feeds the script's turns, one after each answer frame it
// gets, and keeps the answers' records (length and payload, CRC checked).
class BlockPeer {
  public:
    // Each byte the upload writes reaches on_byte; constructing a peer replaces the line's earlier
    // hook, so the newest peer is the one that answers.
    explicit BlockPeer(platform::testing::FakeSerialLine& line) : line_(line) {
        line.on_byte = [this](platform::testing::FakeSerialLine&, std::uint8_t byte) {
            on_byte(byte);
        };
    }

    // Clears the hook so the line never calls a destroyed peer.
    ~BlockPeer() { line_.on_byte = nullptr; }

    std::vector<std::string> turns;
    // Called just before turn i is fed.
    std::function<void(std::size_t turn)> before_turn;
    std::vector<Bytes> answers;
    bool bad_crc_seen = false;

  private:
    // Before the start command the bytes build up as text; after it, a 0x00 (re)starts a frame,
    // 0x01 ends one, and bytes outside a frame are ignored.
    void on_byte(std::uint8_t byte) {
        if (!started_) {
            command_.push_back(static_cast<char>(byte));
            if (command_.ends_with("#:DOWNLOAD#")) {
                started_ = true;
                next_turn();
            }
            return;
        }
        if (byte == 0x00) {
            in_frame_ = true;
            groups_.clear();
        } else if (byte == 0x01 && in_frame_) {
            in_frame_ = false;
            take_answer();
            next_turn();
        } else if (in_frame_) {
            groups_.push_back(byte);
        }
    }

    // The groups are decoded in place, and the length and CRC are then read from that buffer; a
    // record needs length + 8 bytes (4 for the length, the payload, 4 for the CRC). A bad CRC is
    // flagged rather than failing at once, and the kept answer drops the CRC.
    void take_answer() {
        const std::uint32_t decoded =
            unpack_7bit(groups_.data(), static_cast<std::uint32_t>(groups_.size()));
        std::uint32_t length = 0;
        std::memcpy(&length, groups_.data(), 4);
        ASSERT_GE(decoded, length + 8);
        std::uint32_t crc = 0;
        std::memcpy(&crc, groups_.data() + 4 + length, 4);
        if (crc != compute_crc32(groups_.data(), length + 4)) bad_crc_seen = true;
        answers.emplace_back(groups_.begin(), groups_.begin() + 4 + length);
    }

    // Once the script is used up nothing more is fed, so an upload waiting for more sees only
    // silence.
    void next_turn() {
        if (turn_ >= turns.size()) return;
        if (before_turn) before_turn(turn_);
        line_.feed(turns[turn_++]);
    }

    platform::testing::FakeSerialLine& line_;
    std::string command_;
    bool started_ = false;
    bool in_frame_ = false;
    Bytes groups_;
    std::size_t turn_ = 0;
};

class BlockRequestUploadTest : public link_test::LinkTest {
  protected:
    BlockRequestUploadTest() {
        EXPECT_TRUE(folder.isValid());
        EXPECT_TRUE(open_serial(100, 115200));
    }

    // Byte 1024 is (7168 + 1) & 0xFF = 1 while byte 0 is 0, so the blocks differ from one another
    // and a wrong block shows up in the comparison.
    std::string make_file(std::size_t size) {
        const std::string path = folder.filePath("upload.bin").toStdString();
        file_bytes.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            file_bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 1024) & 0xFF);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file_bytes.data()),
                   static_cast<std::streamsize>(size));
        return path;
    }

    bool upload(std::size_t size, const std::string& permission = {}, bool old = false) {
        return download_local_file(make_file(size), "/dest.bin", permission, status, progress, old);
    }

    // Block n covers bytes (n-1)*1024 to 1024 further, clamped to the file; for 2500 bytes, block
    // 3 holds 452 bytes and block 4 none.
    Bytes block_payload(std::uint32_t n) const {
        Bytes payload = u32_bytes(n);
        const std::size_t from = std::min<std::size_t>((n - 1) * 1024, file_bytes.size());
        const std::size_t to = std::min<std::size_t>(from + 1024, file_bytes.size());
        payload.insert(payload.end(), file_bytes.begin() + static_cast<long>(from),
                       file_bytes.begin() + static_cast<long>(to));
        return payload;
    }

    // The name answer is block number 0, the destination path and a terminating NUL.
    static Bytes name_payload() {
        Bytes payload = u32_bytes(0);
        const std::string name = "/dest.bin";
        payload.insert(payload.end(), name.begin(), name.end());
        payload.push_back(0);
        return payload;
    }

    QTemporaryDir folder;
    Bytes file_bytes;
    RecordingStatus status;
    CountingProgress progress;
    BlockPeer peer{line()};
};

// The file takes blocks 1 to 3; request 4 lies past the end, and the upload still answers it.
TEST_F(BlockRequestUploadTest, AnswersEveryRequestAndReportsOneBlockAhead) {
    // 2500 bytes: three blocks, the last one short; the controller also asks
    // for the block past the end before it declares the end.
    peer.turns = {request(0), request(1), request(2), request(3), request(4), mark('E') + "#"};
    EXPECT_TRUE(upload(2500));

    EXPECT_TRUE(line().written.starts_with("#:DOWNLOAD#"));
    ASSERT_EQ(peer.answers.size(), 5U);
    EXPECT_FALSE(peer.bad_crc_seen);
    EXPECT_EQ(peer.answers[0], record_of(name_payload()));
    for (std::uint32_t n = 1; n <= 4; ++n)
        EXPECT_EQ(peer.answers[n], record_of(block_payload(n))) << n;
    EXPECT_EQ(peer.answers[4].size(), 8U) << "a block past the end carries no data";

    // Progress runs one block ahead: the name answer already reports 1 of 3, block 1 reports 2/3,
    // block 2 reaches 1.0, and later answers stay at 1.0.
    EXPECT_EQ(progress.fractions, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0, 1.0, 1.0}));
    EXPECT_EQ(status.color_now, color_black);
}

TEST_F(BlockRequestUploadTest, BlockSizesAtTheEdges) {
    struct Case {
        std::size_t size;
        std::uint32_t blocks_asked;
        std::vector<std::size_t> data_bytes;  // per answered block 1..n
        std::vector<double> fractions;
    };
    // With 0 or 1 byte, one block is asked and progress starts at 1.0; with 1025 bytes, two blocks
    // are asked and the name answer reports 1/2.
    const std::vector<Case> cases = {
        {0, 1, {0}, {1.0, 1.0}},
        {1, 1, {1}, {1.0, 1.0}},
        {1024, 2, {1024, 0}, {1.0, 1.0, 1.0}},
        {1025, 2, {1024, 1}, {0.5, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        peer.answers.clear();
        progress.fractions.clear();
        // The fresh peer takes over the line hook for this case and gives up the hook at the end
        // of the iteration.
        BlockPeer fresh(line());
        fresh.turns.push_back(request(0));
        for (std::uint32_t n = 1; n <= c.blocks_asked; ++n) fresh.turns.push_back(request(n));
        fresh.turns.push_back(mark('E') + "#");
        EXPECT_TRUE(upload(c.size));
        ASSERT_EQ(fresh.answers.size(), c.blocks_asked + 1);
        for (std::uint32_t n = 1; n <= c.blocks_asked; ++n)
            EXPECT_EQ(fresh.answers[n].size(), 8 + c.data_bytes[n - 1]) << n;
        EXPECT_EQ(progress.fractions, c.fractions);
    }
}

// With the old flag set, a block without data is answered with a five-byte payload, the exact
// bytes compared for block 2 (one past 1024 bytes) and for block 0x0102.
TEST_F(BlockRequestUploadTest, OldControllerGetsFiveBytesForABlockWithoutData) {
    peer.turns = {request(0), request(1), request(2), request(0x0102), mark('E') + "#"};
    EXPECT_TRUE(upload(1024, {}, true));
    ASSERT_EQ(peer.answers.size(), 4U);
    EXPECT_EQ(peer.answers[1].size(), 4U + 4 + 1024) << "a block with data is unchanged";
    EXPECT_EQ(peer.answers[2], record_of({0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(peer.answers[3], record_of({0x00, 0x01, 0x00, 0x00, 0x00}));
}

// Only the three clean requests get answers; every damaged frame between them is skipped without
// ending the upload.
TEST_F(BlockRequestUploadTest, BrokenRequestsAreIgnoredAndTheNextOneAwaited) {
    std::string oversized = line_frame(record_of(Bytes(1029, 0x55)));
    // A frame cut short: its length field promises more than came.
    Bytes short_record = u32_bytes(4);
    short_record.push_back(2);
    const Bytes short_groups = pack_7bit(short_record);
    const std::string cut =
        std::string(1, '\0') + std::string(short_groups.begin(), short_groups.end()) + "\x01";
    peer.turns = {request(0),
                  // Wrong CRC, then the controller asks again after its own time-out.
                  line_frame(record_of(u32_bytes(1)), 0x10) + oversized + cut +
                      // Noise before the start marker, and a start marker in the middle
                      // of a frame that restarts the collection.
                      "\x85\x99" + std::string(1, '\0') + "\x83\x84" + request(1),
                  // A frame that never ends: collection stops when the group
                  // budget is spent, and its rest is dropped as noise.
                  std::string(1, '\0') + std::string(1300, '\x80') + request(2), mark('E') + "#"};
    EXPECT_TRUE(upload(10));
    ASSERT_EQ(peer.answers.size(), 3U);
    EXPECT_EQ(peer.answers[1], record_of(block_payload(1)));
    EXPECT_EQ(peer.answers[2], record_of(block_payload(2)));
}

// Writes stall just as the first request is fed, so its answer cannot go out and the upload
// returns false.
TEST_F(BlockRequestUploadTest, AnswerThatCannotBeWrittenFails) {
    peer.turns = {request(0)};
    peer.before_turn = [this](std::size_t) { line().stall_writes = true; };
    EXPECT_FALSE(upload(100, "644"));
    // In the colour the last progress report left.
    EXPECT_EQ(status.texts.back(),
              std::make_pair(color_black, std::string("Error: Cannot send\n")));
}

// Three peers in turn end the transfer with an abort mark, a two-letter record and an unknown
// letter; each upload returns false.
TEST_F(BlockRequestUploadTest, RemoteAbortAndUnknownRequestsFail) {
    {
        BlockPeer aborting(line());
        aborting.turns = {request(0), mark('A')};
        EXPECT_FALSE(upload(100, "644"));
        EXPECT_EQ(status.texts.back(),
                  std::make_pair(color_red, std::string("Transfer aborted by remote system\n")));
    }
    {
        BlockPeer odd(line());
        odd.turns = {request(0), line_frame(record_of({'E', 'E'}))};
        EXPECT_FALSE(upload(100, "644"));
        // The colour left by the last progress report.
        EXPECT_EQ(status.texts.back(),
                  std::make_pair(color_black, std::string("Error: Command not received\n")));
    }
    {
        BlockPeer other_letter(line());
        other_letter.turns = {request(0), mark('X')};
        EXPECT_FALSE(upload(100));
        EXPECT_EQ(status.texts.back().second, "Error: Command not received\n");
    }
    // None of the failures reaches the permission step.
    EXPECT_EQ(line().written.find("#:system0"), std::string::npos) << "no permission step";
}

// After the end mark and its '#', the upload finishes by sending the chmod with the given
// permission.
TEST_F(BlockRequestUploadTest, EndIsFollowedByTheClosingReplyAndThePermission) {
    peer.turns = {request(0), request(1), mark('E') + "#"};
    EXPECT_TRUE(upload(10, "755"));
    const std::string& written = line().written;
    EXPECT_TRUE(written.ends_with("#:system0chmod 755 /dest.bin#")) << written;
}

// Only the first request comes, so the upload waits out max_silent_request_windows windows; the
// bounds allow 3000 to 3300 ms for each.
TEST_F(BlockRequestUploadTest, SilentControllerEndsAfterTheRequestWindowLimit) {
    peer.turns = {request(0)};
    const std::uint32_t start = now();
    EXPECT_FALSE(upload(3000, "644"));
    const std::uint32_t waited = now() - start;
    EXPECT_GE(waited, max_silent_request_windows * 3000U);
    EXPECT_LE(waited, max_silent_request_windows * 3300U);
    EXPECT_EQ(status.texts.back(),
              std::make_pair(color_red, std::string("Error: No request from remote system\n")));
    EXPECT_EQ(line().written.find("#:system0"), std::string::npos);
}

// The abort flag is set just before request 1 is fed; that request is still answered, then the
// upload returns false without the permission step and leaves the flag set.
TEST_F(BlockRequestUploadTest, AbortSeenWhileARequestArrivesStillAnswersIt) {
    peer.turns = {request(0), request(1), request(2)};
    peer.before_turn = [](std::size_t turn) {
        if (turn == 1) transfer_abort_requested = true;
    };
    EXPECT_FALSE(upload(3000, "644"));
    ASSERT_EQ(peer.answers.size(), 2U) << "block 1 answered, block 2 never asked for";
    EXPECT_EQ(peer.answers[1], record_of(block_payload(1)));
    EXPECT_EQ(line().written.find("#:system0"), std::string::npos);
    EXPECT_TRUE(transfer_abort_requested);
}

// An abort left over from an earlier transfer must not stop this one, so it is cleared when the
// upload starts.
TEST_F(BlockRequestUploadTest, StartsByClearingAnEarlierAbort) {
    transfer_abort_requested = true;
    peer.turns = {request(0), request(1), mark('E') + "#"};
    EXPECT_TRUE(upload(5));
}

// A path that does not exist and a folder both fail before anything is written; stalled writes
// also fail, and no status text is shown.
TEST_F(BlockRequestUploadTest, MissingSourceOrUnwritableLinkShowsNothing) {
    // A controller ready to take an empty file must not get a folder as one.
    peer.turns = {request(0), request(1), mark('E') + "#"};
    for (const QString& source : {folder.filePath("none"), folder.path()}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_FALSE(download_local_file(source.toStdString(), "/d", {}, status, progress, false));
        EXPECT_TRUE(line().written.empty());
    }
    line().stall_writes = true;
    EXPECT_FALSE(upload(5));
    EXPECT_TRUE(status.texts.empty());
}

}  // namespace
