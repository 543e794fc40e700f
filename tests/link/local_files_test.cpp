// Local file size and times.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "link/local_files.h"
#include "platform/file_info.h"
#include "platform/testing/fake_clock.h"

namespace {

// Writes content to name inside dir and returns the full path. The QFile closes when it goes out
// of scope at return, so the bytes are on disk before the caller reads the file. A failed open is
// reported through EXPECT_TRUE, and the path is still returned.
std::string make_file(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path.toStdString();
}

TEST(LocalFilesTest, SizeAndTimeOfFilesThatOpenAndOfThoseThatDoNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case pairs a path with the size the reader must report. -1 marks a path that does not
    // open as a file.
    struct Case {
        std::string name;
        std::int32_t size;
    };
    // The cases are an empty file (size 0), a five-byte file, a path that does not exist, and the
    // temporary directory itself. A directory must be refused like a missing file.
    const Case cases[] = {
        {make_file(dir, "empty.dat", ""), 0},
        {make_file(dir, "five.dat", "12345"), 5},
        {dir.filePath("missing.dat").toStdString(), -1},
        {dir.path().toStdString(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_local_file_size(c.name.c_str()), c.size);
        // A path that does not open must give time 0. A real file must give the platform's own
        // last-write time, and that time must be nonzero.
        if (c.size < 0) {
            EXPECT_EQ(get_local_file_time(c.name.c_str()), 0u);
        } else {
            EXPECT_EQ(get_local_file_time(c.name.c_str()), platform::file_last_write_time(c.name));
            EXPECT_GT(get_local_file_time(c.name.c_str()), 0u);
        }
    }
}

TEST(LocalFilesTest, CurrentTimeIsThePlatformClocks) {
    // The fake clock's second argument is the file time that get_current_file_time must hand back
    // unchanged.
    platform::testing::FakeClock clock(0, 133500000000000000ULL);
    EXPECT_EQ(get_current_file_time(), 133500000000000000ULL);
}

}  // namespace
