/*
 * Tests uploading a local file or a package entry to the controller over the command channel,
 * against a scripted controller on the fake serial line. DownlemPeer splits what the upload writes
 * into '#'-framed commands and rebuilds the file from the unescaped chunks. It answers each
 * command and logs it in a short form, which the tests compare with sequences built by block_log.
 * Its sets of refused chunks and wrong size checks count across the whole run, so retried chunks
 * and checks take later indexes. Each test writes a patterned file into a temporary folder through
 * upload, then checks the log, the rebuilt file, the progress fractions and the status texts.
 */
#include "link/command_channel_upload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "link/block_request_upload.h"
#include "link_fixture.h"
#include "sim/command_escapes.h"
#include "tools/package_writer.h"

namespace {

using link_test::CountingProgress;
using link_test::RecordingStatus;

// The controller's side of the command-channel upload on the fake serial
// line: keeps the file, undoes the escapes, and logs each command in short.
class DownlemPeer {
  public:
    explicit DownlemPeer(platform::testing::FakeSerialLine& line) : line_(line) {
        // Bytes gather until a '#', which ends one command. A command framed on both sides, as in
        // "#:cmd#", leaves an empty piece before it, and that piece is skipped.
        line.on_byte = [this](platform::testing::FakeSerialLine&, std::uint8_t byte) {
            if (byte != '#') {
                pending_.push_back(static_cast<char>(byte));
                return;
            }
            if (!pending_.empty()) command(pending_);
            pending_.clear();
        };
    }
    // Clears the callback so the line cannot call into a destroyed peer; a second peer made on the
    // same line replaces the first one's callback the same way.
    ~DownlemPeer() { line_.on_byte = nullptr; }

    std::string file;
    std::vector<std::string> log;
    // Indexes count every chunk seen, including resent ones; a refused chunk gets the answer "0"
    // and leaves the file as it was.
    std::set<int> refused_chunks;     // counted from 0 over the run
    // Indexes count every size check; a listed check answers with a size 7 bytes too large.
    std::set<int> wrong_size_checks;  // counted from 0 over the run
    bool refuse_truncate = false;
    std::function<void()> on_chunk;

  private:
    void command(const std::string& text) {
        // The layout ":downlem" then a flag character, one separator and the path from offset 10
        // is read straight from fixed offsets; flag '0' starts the file afresh and any other flag
        // appends.
        if (text.starts_with(":downlem")) {
            const std::size_t comma = text.find(',', 10);
            ASSERT_EQ(text.substr(10, comma - 10), "/d.bin");
            const auto data = sim::unescape_command_text(text.substr(comma + 1));
            ASSERT_TRUE(data) << "unreadable chunk";
            const bool first = text[8] == '0';
            log.push_back(std::string("chunk") + text[8] + " " + std::to_string(data->size()));
            // Runs after the chunk is logged, so a hook that looks at log.size() sees the current
            // chunk already counted.
            if (on_chunk) on_chunk();
            if (refused_chunks.contains(chunks_++)) {
                line_.feed("0");
                return;
            }
            file = first ? *data : file + *data;
            // Chunk and truncate answers carry no '#', while the size answer below ends with one,
            // so the upload must read these replies differently.
            line_.feed("1");
        } else if (text.starts_with(":testfile0")) {
            ASSERT_EQ(text.substr(10), "/d.bin");
            log.push_back("size " + std::to_string(file.size()));
            const bool wrong = wrong_size_checks.contains(checks_++);
            line_.feed(std::to_string(file.size() + (wrong ? 7 : 0)) + "#");
        } else if (text.starts_with(":truncfile")) {
            const std::size_t comma = text.find(',');
            const std::size_t size = std::stoul(text.substr(10, comma - 10));
            log.push_back("trunc " + std::to_string(size));
            if (refuse_truncate) {
                line_.feed("0");
                return;
            }
            // Truncating never grows the file: asking for 10240 of a 10300-byte file keeps 10240
            // bytes, and asking for more than the current size keeps the size.
            file.resize(std::min(size, file.size()));
            line_.feed("1");
        } else if (text.starts_with(":system0")) {
            log.push_back(text.substr(1));
            // The reply "0#" is all the upload gets for a system command; the log keeps the
            // command without its leading ':'.
            line_.feed("0#");
        }
    }

    platform::testing::FakeSerialLine& line_;
    std::string pending_;
    int chunks_ = 0;
    int checks_ = 0;
};

class CommandChannelUploadTest : public link_test::LinkTest {
  protected:
    CommandChannelUploadTest() {
        EXPECT_TRUE(folder.isValid());
        EXPECT_TRUE(open_serial(100, 9600));
    }

    // Byte i is (i*31 + i/512) & 0xFF. Since 31 is odd, any 256 bytes in a row within one 512-byte
    // run take every value once, and the i/512 term makes each chunk differ: byte 0 is 0, byte 1
    // is 31, byte 512 is (15872+1) & 0xFF = 1.
    std::string make_file(std::size_t size) {
        const std::string path = folder.filePath("upload.bin").toStdString();
        contents.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            contents[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
        std::ofstream(path, std::ios::binary)
            .write(contents.data(), static_cast<std::streamsize>(size));
        return path;
    }

    bool upload(std::size_t size, const std::string& permission = {}) {
        return downlem_local_file(make_file(size), "/d.bin", permission, status, progress);
    }

    // Builds the expected log of one block: a first chunk with the given flag, the remaining
    // chunks with flag "1", the last chunk's size, then the size check. For example, ("0", 20,
    // 512, 10240) gives twenty 512-byte chunks and "size 10240".
    static std::vector<std::string> block_log(const std::string& first, int chunks,
                                              std::size_t last_chunk, std::size_t size_after) {
        std::vector<std::string> log{"chunk" + first + " " +
                                     std::to_string(chunks == 1 ? last_chunk : 512)};
        for (int i = 1; i < chunks; ++i)
            log.push_back("chunk1 " + std::to_string(i + 1 == chunks ? last_chunk : 512));
        log.push_back("size " + std::to_string(size_after));
        return log;
    }

    QTemporaryDir folder;
    std::string contents;
    RecordingStatus status;
    CountingProgress progress;
    // Declared after the base's line is available and destroyed before the fixture's other
    // members, so the callback it installs never outlives it.
    DownlemPeer peer{line()};
};

TEST_F(CommandChannelUploadTest, OneFullBlock) {
    EXPECT_TRUE(upload(10240, "644"));
    // 10240 bytes fill exactly one block of 20 chunks of 512, so there is one size check, one
    // progress report of 1.0 and then the chmod for "644".
    std::vector<std::string> expected = block_log("0", 20, 512, 10240);
    expected.push_back("system0chmod 644 /d.bin");
    EXPECT_EQ(peer.log, expected);
    EXPECT_TRUE(peer.file == contents) << peer.file.size();
    EXPECT_EQ(progress.fractions, std::vector<double>{1.0});
}

TEST_F(CommandChannelUploadTest, SecondBlockOfOneByteIsAppended) {
    EXPECT_TRUE(upload(10241));
    std::vector<std::string> expected = block_log("0", 20, 512, 10240);
    const std::vector<std::string> second = block_log("1", 1, 1, 10241);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(peer.log, expected);
    EXPECT_TRUE(peer.file == contents) << peer.file.size();
    // 10241 bytes make two blocks, the second of one byte appended with flag "1", and progress is
    // reported per block: 0.5 after the first and 1.0 after the second.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.5, 1.0}));
}

TEST_F(CommandChannelUploadTest, EveryByteValueSurvivesTheEscapes) {
    EXPECT_TRUE(upload(30000));
    EXPECT_TRUE(peer.file == contents) << peer.file.size();
}

TEST_F(CommandChannelUploadTest, WrongSizeCutsTheFileBackAndSendsTheBlockAgain) {
    // Check index 1 is the second block's check. The 60-byte block reads as 10307, so the upload
    // cuts the file back to the 10240 bytes of the finished block and resends the block.
    peer.wrong_size_checks = {1};
    EXPECT_TRUE(upload(10300));
    std::vector<std::string> expected = block_log("0", 20, 512, 10240);
    const std::vector<std::string> second = block_log("1", 1, 60, 10300);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back("trunc 10240");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(peer.log, expected);
    EXPECT_TRUE(peer.file == contents) << peer.file.size();
}

TEST_F(CommandChannelUploadTest, RetriedFirstBlockStartsTheFileAgain) {
    // Chunk index 1 is the 88-byte tail of a 600-byte file, which lies in the first block. A
    // refused chunk skips the size check: the upload truncates to 0 at once and starts again with
    // flag "0".
    peer.refused_chunks = {1};
    EXPECT_TRUE(upload(600));
    const std::vector<std::string> expected = {"chunk0 512", "chunk1 88", "trunc 0",
                                               "chunk0 512", "chunk1 88", "size 600"};
    EXPECT_EQ(peer.log, expected);
    EXPECT_TRUE(peer.file == contents) << peer.file.size();
}

TEST_F(CommandChannelUploadTest, ThirdFailureOrRefusedTruncateFails) {
    // Three wrong checks in a row: after the first two the upload truncates and retries; after the
    // third it gives up without a truncate, and no chmod follows.
    peer.wrong_size_checks = {0, 1, 2};
    EXPECT_FALSE(upload(100, "644"));
    const std::vector<std::string> expected = {"chunk0 100", "size 100", "trunc 0",    "chunk0 100",
                                               "size 100",   "trunc 0",  "chunk0 100", "size 100"};
    EXPECT_EQ(peer.log, expected);
    EXPECT_EQ(status.texts.back().second, "Error: Cannot write file to destination\n");

    // A second peer replaces the fixture's peer on the line. One wrong check followed by a refused
    // truncate ends the upload at once, with no second try.
    DownlemPeer stubborn(line());
    stubborn.wrong_size_checks = {0};
    stubborn.refuse_truncate = true;
    EXPECT_FALSE(upload(100));
    EXPECT_EQ(stubborn.log, (std::vector<std::string>{"chunk0 100", "size 100", "trunc 0"}));
    EXPECT_EQ(status.texts.back().second, "Error: Cannot write file to destination\n");
}

TEST_F(CommandChannelUploadTest, SilentControllerCostsBoundedTime) {
    line().on_byte = nullptr;
    const std::uint32_t start = now();
    EXPECT_FALSE(upload(100));
    // The unanswered chunk costs a try, and the unanswered truncate ends it.
    EXPECT_LE(now() - start, 500U + 2 * 5200U);
    EXPECT_EQ(status.texts.back().second, "Error: Cannot write file to destination\n");
}

TEST_F(CommandChannelUploadTest, EmptyFileSendsNoCommand) {
    // An empty file sends no chunk and no size check and reports no progress; the permission "*"
    // still produces a chmod to a+x followed by a system command naming the file.
    EXPECT_TRUE(upload(0, "*"));
    EXPECT_EQ(peer.log, (std::vector<std::string>{"system0chmod a+x /d.bin", "system0/d.bin"}));
    EXPECT_TRUE(progress.fractions.empty());
}

TEST_F(CommandChannelUploadTest, UserAbortFinishesTheBlockThenFails) {
    peer.on_chunk = [this] {
        // The flag is raised when the third chunk arrives. The rest of that 20-chunk block and its
        // size check still run; the remaining blocks of the 25000-byte file, and the chmod, do
        // not.
        if (peer.log.size() == 3) transfer_abort_requested = true;
    };
    EXPECT_FALSE(upload(25000, "644"));
    EXPECT_EQ(peer.file.size(), 10240U) << "the first block is finished";
    EXPECT_EQ(progress.fractions.size(), 1U) << "and reported";
    EXPECT_EQ(peer.log.back(), "size 10240") << "no permission step";
}

TEST_F(CommandChannelUploadTest, PackageEntriesAndShortEntries) {
    const std::string package = folder.filePath("data.dat").toStdString();
    std::string error;
    const std::string entry(12000, ':');
    // A 12000-byte entry of ':' characters means every byte needs an escape and the entry spans
    // two blocks.
    ASSERT_TRUE(write_package(package, {{"fw.bin", entry}}, "key", error));
    EXPECT_TRUE(downlem_package_file(package, "key", "fw.bin", "/d.bin", {}, status, progress));
    EXPECT_TRUE(peer.file == entry) << peer.file.size();
    // A name that is not in the package fails the upload.
    EXPECT_FALSE(downlem_package_file(package, "key", "nothing", "/d.bin", {}, status, progress));

    // An entry whose size runs past the end of the package reads short.
    std::string bytes = std::string("short.bin") + '\0' + std::string("\x10\x27\x00\x00", 4) +
                        std::string(100, 'x');
    // The hand-built entry is scrambled with the same key the reader uses, so that only the size
    // the entry claims makes it unreadable; the upload fails before any command is sent.
    scramble_package_bytes(bytes, "key");
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    peer.log.clear();
    EXPECT_FALSE(downlem_package_file(package, "key", "short.bin", "/d.bin", {}, status, progress));
    EXPECT_EQ(status.texts.back().second, "Error: Cannot read file\n");
    EXPECT_TRUE(peer.log.empty());
}

}  // namespace
