/*
 * Exercises the package reader against files written by write_package or laid out by hand and
 * scrambled the same way. The layout is a name, a zero byte, a four-byte little-endian size, and
 * then the data. The tests cover how text and binary modes cut lines, exact-name lookup where the
 * first match wins, and how the key changes what is found. They also cover the scramble's
 * dependence on position, and the seek and end-of-file rules. Truncated, oversized, malformed and
 * random files must never read past the file. Every test in the fixture writes to the same
 * data.dat in a fresh temporary directory, so each write replaces the last.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "tools/package_writer.h"

namespace {

// The 22-character key used by most tests; the scramble test passes 22 as its length.
const std::string key = "qwertyuiopasdfghjklzxc";

class PackageReaderTest : public ::testing::Test {
  protected:
    // Resolves name inside the fixture's temporary directory. The default name is shared, so write
    // and write_raw overwrite one file.
    std::string path(const std::string& name = "data.dat") const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // A failed write is reported with the writer's error text, and the path is still returned.
    std::string write(const std::vector<package_entry>& entries,
                      const std::string& with_key = key) {
        std::string error;
        EXPECT_TRUE(write_package(path(), entries, with_key, error)) << error;
        return path();
    }

    // A hand-made layout, scrambled as a package would be.
    std::string write_raw(std::string plain, const std::string& with_key = key) {
        // Scrambles the whole hand-made layout in place, starting from offset 0, as write_package
        // does for a real package.
        scramble_package_bytes(plain, with_key);
        // The temporary ofstream is destroyed at the end of the statement, so the file is flushed
        // and closed before any reader opens it.
        std::ofstream(path(), std::ios::binary) << plain;
        return path();
    }

    // Calls read_line until it returns nullptr and collects each C string. With a buffer of n
    // bytes, each piece holds at most n-1 characters.
    static std::vector<std::string> lines(filepacker_reader_class& reader, int buffer_size = 256) {
        std::vector<std::string> out;
        std::vector<char> buffer(static_cast<std::size_t>(buffer_size));
        while (reader.read_line(buffer.data(), buffer_size) != nullptr)
            out.emplace_back(buffer.data());
        return out;
    }

    QTemporaryDir dir_;
};

// Encodes v as four little-endian bytes; for example, 100 becomes 0x64 0x00 0x00 0x00, the size
// field of a hand-made header.
std::string u32_le(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

using Lines = std::vector<std::string>;

TEST_F(PackageReaderTest, TextAndBinaryModesCutLinesAsDocumented) {
    const std::string ff = "\xFF";
    // The entries cover CRLF followed by a lone CR, a CR at the very end, 0xFF bytes around a
    // newline, and an empty entry.
    const auto package = write({{"crlf", "a\r\nb\rc"},
                                {"trailing_cr", "x\ny\r"},
                                {"ff", ff + "q" + ff + "\n" + ff},
                                {"empty", ""}});
    // Text mode turns "\r\n" and a lone "\r" into "\n" and drops a final "\r". Binary mode keeps
    // every byte and cuts only after "\n". In text mode 0xFF is an ordinary byte and does not end
    // the data.
    const struct {
        std::string entry;
        bool text;
        Lines expected;
    } cases[] = {
        {"crlf", true, {"a\n", "b\n", "c"}},      {"crlf", false, {"a\r\n", "b\rc"}},
        {"trailing_cr", true, {"x\n", "y"}},      {"trailing_cr", false, {"x\n", "y\r"}},
        {"ff", true, {ff + "q" + ff + "\n", ff}}, {"empty", true, {}},
    };
    for (const auto& c : cases) {
        filepacker_reader_class reader(key);
        ASSERT_TRUE(c.text ? reader.open_text(package, c.entry)
                           : reader.open_binary(package, c.entry))
            << c.entry;
        EXPECT_EQ(lines(reader), c.expected) << c.entry << (c.text ? " text" : " binary");
        // After the last line the reader is at its end but stays open.
        EXPECT_TRUE(reader.eof()) << c.entry;
        EXPECT_TRUE(reader.is_open()) << c.entry;
    }
}

TEST_F(PackageReaderTest, LongLinesComeInPiecesAndSizeOneGivesAnEmptyString) {
    const auto package = write({{"t", "abcdefg\nh"}});
    filepacker_reader_class reader(key);
    ASSERT_TRUE(reader.open_text(package, "t"));
    // A 4-byte buffer takes 3 characters and a terminator, so "abcdefg\nh" comes as "abc", "def",
    // "g\n" and "h".
    EXPECT_EQ(lines(reader, 4), (Lines{"abc", "def", "g\n", "h"}));

    ASSERT_TRUE(reader.open_text(package, "t"));
    char one[1] = {'z'};
    // Size 1 has room only for the terminator: it writes an empty string and returns the buffer.
    // Size 0 returns nullptr.
    ASSERT_EQ(reader.read_line(one, 1), one);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(reader.read_line(one, 0), nullptr);
}

TEST_F(PackageReaderTest, FirstOfTwoEqualNamesWinsAndCaseCounts) {
    const auto package = write({{"zero", ""}, {"same", "first"}, {"same", "second"}});
    filepacker_reader_class reader(key);
    // A zero-length entry opens with size 0 and is at its end at the first read.
    ASSERT_TRUE(reader.open_binary(package, "zero"));
    EXPECT_EQ(reader.size(), 0u);
    char buffer[16];
    EXPECT_EQ(reader.read_line(buffer, sizeof buffer), nullptr);
    EXPECT_TRUE(reader.eof());

    // Two entries named "same" exist; the first, "first", is the one opened.
    ASSERT_TRUE(reader.open_binary(package, "same"));
    EXPECT_EQ(reader.size(), 5u);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "first");

    // Lookup is case-sensitive. The failed open also resets the reader from the entry opened
    // before: it is closed, has size 0, is at its end, reads nothing and refuses to seek.
    EXPECT_FALSE(reader.open_binary(package, "SAME"));
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.size(), 0u);
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.read(buffer, 1), 0u);
    EXPECT_FALSE(reader.seek(0));
}

// "prog" must not open an earlier "prog.md5" and send its bytes as the
// program; a name that is only the start of an entry's name opens nothing.
TEST_F(PackageReaderTest, OnlyTheWholeNameOpens) {
    const auto package = write({{"prog.md5", "checksum"}, {"prog", "program"}});
    filepacker_reader_class reader(key);
    ASSERT_TRUE(reader.open_binary(package, "prog"));
    char buffer[16];
    ASSERT_EQ(reader.read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "program");
    EXPECT_EQ(get_package_file_size(package, key, "prog"), 7);

    // "pro" and "p" are prefixes of both names, and "prog." is a prefix of "prog.md5". None of
    // them opens, and the size lookup reports -1.
    for (const char* name : {"pro", "prog.", "p"}) {
        EXPECT_FALSE(reader.open_binary(package, name)) << name;
        EXPECT_FALSE(reader.is_open()) << name;
        EXPECT_EQ(get_package_file_size(package, key, name), -1) << name;
    }
}

TEST_F(PackageReaderTest, KeyDecidesWhatIsFound) {
    const auto package = write({{"name", "data"}});
    // A wrong key of the same length and a reader built without a key both fail to find the entry.
    filepacker_reader_class wrong("abcdefghijklmnopqrstuv");
    EXPECT_FALSE(wrong.open_binary(package, "name"));
    filepacker_reader_class none;
    EXPECT_FALSE(none.open_binary(package, "name"));

    // Written with an empty key, the file holds the plain layout. That is "name", a zero byte, 4
    // as four little-endian bytes and "data", 13 bytes in all. Reading it with the real key finds
    // nothing.
    const auto plain = write({{"name", "data"}}, "");
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, std::string("name\0\x04\0\0\0data", 13));
    EXPECT_EQ(get_package_file_size(plain, "", "name"), 4);
    EXPECT_EQ(get_package_file_size(plain, key, "name"), -1);
}

TEST_F(PackageReaderTest, ScrambleUsesOffsetAndKeyPosition) {
    std::uint8_t byte = 0x5A;
    // A byte at offset 300 with a 22-byte key is XORed with 300 mod 256 = 44 and with key[300 mod
    // 22] = key[14]. Being an XOR, the second call restores 0x5A.
    filepacker_reader_class::scramble(key, 22, &byte, 1, 300);
    EXPECT_EQ(byte, 0x5A ^ 44 ^ static_cast<std::uint8_t>(key[14]));
    filepacker_reader_class::scramble(key, 22, &byte, 1, 300);
    EXPECT_EQ(byte, 0x5A);

    // The 600 bytes are scrambled from offset 0, and then the tail from 290 is scrambled again
    // starting at offset 290. This restores all 310 'a' bytes, so the result depends only on the
    // absolute offset, not on where a call begins.
    std::string bytes(600, 'a');
    scramble_package_bytes(bytes, key);
    std::string tail = bytes.substr(290);
    filepacker_reader_class::scramble(key, 22, reinterpret_cast<std::uint8_t*>(tail.data()),
                                      static_cast<std::uint32_t>(tail.size()), 290);
    EXPECT_EQ(tail, std::string(310, 'a'));
}

TEST_F(PackageReaderTest, SeekAndEndRules) {
    // "before" puts the entry's data after another entry, so positions and sizes must be relative
    // to the entry, not to the file.
    const auto package = write({{"before", "xx"}, {"bin", "0123456789"}});
    filepacker_reader_class reader(key);
    ASSERT_TRUE(reader.open_binary(package, "bin"));
    char buffer[16] = {};

    EXPECT_EQ(reader.read(buffer, 10), 10u);
    EXPECT_FALSE(reader.eof()) << "reading exactly what is left does not reach the end";
    EXPECT_EQ(reader.read(buffer, 1), 0u);
    EXPECT_TRUE(reader.eof());

    // Seeking back does not clear the end flag, but reading still works from the new position.
    ASSERT_TRUE(reader.seek(7));
    EXPECT_TRUE(reader.eof()) << "the flag stays until the next open";
    EXPECT_EQ(reader.read(buffer, 16), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");

    // Reopening clears the end flag. Seeking exactly to the size is allowed and reads nothing,
    // while one past the size is refused.
    ASSERT_TRUE(reader.open_binary(package, "bin"));
    EXPECT_FALSE(reader.eof());
    ASSERT_TRUE(reader.seek(3));
    EXPECT_EQ(reader.read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_TRUE(reader.seek(10));
    EXPECT_EQ(reader.read(buffer, 4), 0u);
    EXPECT_TRUE(reader.eof());
    EXPECT_FALSE(reader.seek(11));

    // A second close on a closed reader is harmless.
    reader.close();
    reader.close();
    EXPECT_FALSE(reader.is_open());
}

TEST_F(PackageReaderTest, MissingPackageOrEntryLeavesTheReaderClosed) {
    filepacker_reader_class reader(key);
    // A package file that does not exist leaves the reader closed and gives size -1. So does an
    // entry missing from a package that exists.
    EXPECT_FALSE(reader.open_text(path("absent.dat"), "x"));
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(get_package_file_size(path("absent.dat"), key, "x"), -1);

    const auto package = write({{"a", "12345"}});
    EXPECT_FALSE(reader.open_text(package, "b"));
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(get_package_file_size(package, key, "a"), 5);
    EXPECT_EQ(get_package_file_size(package, key, "b"), -1);
}

TEST_F(PackageReaderTest, ShortPackageReadsShort) {
    // The header claims 100 bytes, but only 5 follow. size reports the header's 100, while read
    // returns only the 5 bytes present and then sets the end flag.
    const auto package = write_raw("t" + std::string(1, '\0') + u32_le(100) + "ab\ncd");
    filepacker_reader_class reader(key);
    ASSERT_TRUE(reader.open_binary(package, "t"));
    EXPECT_EQ(reader.size(), 100u);
    char buffer[128];
    EXPECT_EQ(reader.read(buffer, 64), 5u);
    EXPECT_TRUE(reader.eof());

    ASSERT_TRUE(reader.open_text(package, "t"));
    EXPECT_EQ(lines(reader), Lines{"ab\n"}) << "the line cut off by the end of the file is lost";
}

TEST_F(PackageReaderTest, AbsurdEntrySizeNeitherWrapsNorHidesTheEnd) {
    // The 0xFFFFFFFF size of "huge" carries the skip past the end of the file. That is why "tiny"
    // after it is not found, rather than the offset wrapping around.
    const auto package = write_raw("huge" + std::string(1, '\0') + u32_le(0xFFFFFFFFu) + "tiny" +
                                   std::string(1, '\0') + u32_le(1) + "z");
    EXPECT_EQ(get_package_file_size(package, key, "tiny"), -1)
        << "the huge size skips past the end, so nothing follows it";

    filepacker_reader_class reader(key);
    ASSERT_TRUE(reader.open_binary(package, "huge"));
    EXPECT_EQ(reader.size(), 0xFFFFFFFFu);
    std::vector<char> buffer(4096);
    // The 10 bytes after the header of "huge" are the rest of the file: "tiny", a zero byte, four
    // size bytes and "z".
    EXPECT_EQ(reader.read(buffer.data(), 4096), 10u) << "only what the file holds";
    EXPECT_TRUE(reader.eof());

    // Positions inside the stated size but beyond the file are accepted by seek and read nothing,
    // up to the stated size itself.
    ASSERT_TRUE(reader.seek(0xFFFFFFF0u));
    EXPECT_EQ(reader.read(buffer.data(), 8), 0u) << "a position past the file reads nothing";
    ASSERT_TRUE(reader.seek(0xFFFFFFFFu));
    EXPECT_EQ(reader.read(buffer.data(), 4096), 0u);
}

TEST_F(PackageReaderTest, NameWithoutItsEndByteIsNoEntry) {
    // "ok" is the 2-byte data of "a", and the remaining "name" has no zero byte after it, so it
    // forms no entry. A file holding only a name without its zero byte finds nothing, and neither
    // does an empty file.
    const auto package = write_raw("a" + std::string(1, '\0') + u32_le(2) + "okname");
    EXPECT_EQ(get_package_file_size(package, key, "a"), 2);
    EXPECT_EQ(get_package_file_size(package, key, "okname"), -1);
    EXPECT_EQ(get_package_file_size(write_raw("lonely"), key, "lonely"), -1);
    EXPECT_EQ(get_package_file_size(write_raw(""), key, "x"), -1);
}

TEST_F(PackageReaderTest, EmptyNameEndsTheList) {
    // The zero byte after the first entry is an empty name, which ends the list, so "b" after it
    // is never found.
    const auto package = write_raw("a" + std::string(1, '\0') + u32_le(0) + std::string(1, '\0') +
                                   "b" + std::string(1, '\0') + u32_le(0));
    EXPECT_EQ(get_package_file_size(package, key, "a"), 0);
    EXPECT_EQ(get_package_file_size(package, key, "b"), -1);
}

TEST_F(PackageReaderTest, RandomBytesNeverReadPastTheFile) {
    // Forty random files of 1 to 3000 bytes are generated. Odd rounds use all byte values, while
    // even rounds use only 0 to 3, which makes zero bytes and short names common.
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        std::string bytes(1 + random() % 3000, '\0');
        for (auto& b : bytes) b = static_cast<char>(random() % (round % 2 ? 256 : 4));
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;
        for (const std::string& name : std::vector<std::string>{
                 "filelist.txt", std::string(1, bytes[0]), bytes.substr(0, 2)}) {
            // Every third round uses the empty key, so the unscrambled random bytes themselves are
            // parsed as a layout.
            filepacker_reader_class reader(round % 3 ? key : "");
            // The names tried are a fixed one plus the file's first byte and first two bytes,
            // which are likely to match a random entry. A name that does not open is skipped.
            if (!reader.open_text(path(), name)) continue;
            std::uint64_t total = 0;
            char buffer[300];
            while (reader.read_line(buffer, sizeof buffer) != nullptr) total += std::strlen(buffer);
            EXPECT_LE(total, bytes.size());
            // total is not reset here, so after the line pass and the binary pass from 0, the
            // bound is twice the file size.
            ASSERT_TRUE(reader.seek(0));
            std::uint32_t got = 0;
            while ((got = reader.read(buffer, sizeof buffer)) != 0) total += got;
            EXPECT_LE(total, 2 * bytes.size());
        }
    }
}

TEST(PackageKeyTest, BuiltInKeyIsTwentyTwoLowerCaseLetters) {
    // Only the key's shape and the package file name are checked.
    const std::string built_in = package_key();
    EXPECT_EQ(built_in.size(), 22u);
    for (const char c : built_in) EXPECT_TRUE(c >= 'a' && c <= 'z');
    EXPECT_STREQ(package_file_name, "data.dat");
}

}  // namespace
