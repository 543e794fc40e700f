/*
 * Checks TextLineReader, which hands out one line per next() call and tells through ended()
 * whether that line had a line end. Once next() returns false, stop() gives the reason and
 * line_number() how far the reading got. read_all drives the reader the way a caller would. A file
 * read error is produced with FailingInputFiles, and open_input_file is checked on folders and
 * missing paths.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/input_files.h"
#include "platform/testing/failing_input_files.h"

namespace {

struct Read {
    std::vector<std::pair<std::string, bool>> lines;  // text, ended in a line end
    TextLineReader::Stop stop;
    long last_line_number;
};

// line_number() is read after the final next() has failed, so it counts a too-long line that was
// never handed out.
Read read_all(std::istream& in, std::size_t longest) {
    TextLineReader reader(in, longest);
    Read read;
    std::string line;
    while (reader.next(line)) read.lines.emplace_back(line, reader.ended());
    read.stop = reader.stop();
    read.last_line_number = reader.line_number();
    return read;
}

using Stop = TextLineReader::Stop;
using Lines = std::vector<std::pair<std::string, bool>>;

// LF and CR LF end a line and are dropped; any other CR stays, even a last CR with no LF after it.
// A byte-order mark is dropped only at the very start, and neither it nor the line end counts
// towards longest. The first line over longest is not given, stops the reading as too_long and is
// still counted: "abcde" as the second line gives line number 2.
TEST(TextLineReaderTest, LinesTheirEndsAndWhyReadingStops) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string bytes;
        std::size_t longest;
        Lines lines;
        Stop stop;
        long last_line_number;
    } cases[] = {
        {"empty file", "", 9, {}, Stop::end_of_file, 0},
        {"LF", "ab\ncd\n", 9, {{"ab", true}, {"cd", true}}, Stop::end_of_file, 2},
        {"CR LF", "ab\r\ncd\r\n", 9, {{"ab", true}, {"cd", true}}, Stop::end_of_file, 2},
        {"last line without its end",
         "ab\ncd",
         9,
         {{"ab", true}, {"cd", false}},
         Stop::end_of_file,
         2},
        {"cut between CR and LF", "ab\r", 9, {{"ab\r", false}}, Stop::end_of_file, 1},
        {"a CR inside a line stays", "a\rb\n", 9, {{"a\rb", true}}, Stop::end_of_file, 1},
        {"empty lines", "\n\r\n", 9, {{"", true}, {"", true}}, Stop::end_of_file, 2},
        {"byte-order mark at the start only",
         bom + "ab\n" + bom + "cd\n",
         9,
         {{"ab", true}, {bom + "cd", true}},
         Stop::end_of_file,
         2},
        {"byte-order mark alone", bom, 9, {}, Stop::end_of_file, 0},
        {"byte-order mark and the longest line",
         bom + "abcd\r\n",
         4,
         {{"abcd", true}},
         Stop::end_of_file,
         1},
        {"longest line", "abcd\nabcd", 4, {{"abcd", true}, {"abcd", false}}, Stop::end_of_file, 2},
        {"a character too many", "ab\nabcde\nab\n", 4, {{"ab", true}}, Stop::too_long, 2},
        {"too many in the last line", "abcde", 4, {}, Stop::too_long, 1},
        {"no line ends at all", std::string(5000, 'x'), 1023, {}, Stop::too_long, 1},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        const Read read = read_all(in, c.longest);
        EXPECT_EQ(read.lines, c.lines) << c.what;
        EXPECT_EQ(read.stop, c.stop) << c.what;
        EXPECT_EQ(read.last_line_number, c.last_line_number) << c.what;
    }
}

// A read error part-way is no end of the file: the lines before it are
// given, the one it cut is not, and the reading stops as failed.
TEST(TextLineReaderTest, AReadErrorStopsTheReadingAsFailed) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("lines.txt").toStdString();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    std::ofstream(path, std::ios::binary) << text;

    const std::size_t fail_at = text.find("line 25") + 3;
    platform::testing::FailingInputFiles failing(path, fail_at);
    const auto file = platform::open_input_file(path);
    ASSERT_NE(file, nullptr);
    const Read read = read_all(*file, 1023);
    EXPECT_EQ(read.stop, Stop::read_error);
    ASSERT_EQ(read.lines.size(), 25U);
    EXPECT_EQ(read.lines.back().first, "line 24");
}

// The real files: a folder, which opens like an empty file, and a missing
// file are not opened; a file reads as it is.
TEST(InputFilesTest, FoldersAndMissingFilesAreNotOpened) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.txt").toStdString();
    std::ofstream(path, std::ios::binary) << "a\n";
    // A folder gives nullptr, just as a missing path does.
    EXPECT_EQ(platform::open_input_file(dir.path().toStdString()), nullptr);
    EXPECT_EQ(platform::open_input_file(dir.filePath("none").toStdString()), nullptr);
    const auto file = platform::open_input_file(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(*file, 9).lines, (Lines{{"a", true}}));
}

}  // namespace
