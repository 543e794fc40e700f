/*
 * Tests the package writer: its checks on entry names and output paths, the MD5 hex form, the
 * rules for install-list lines, and the command-line tool run as a child process in a temporary
 * folder. Packages are read back through filepacker_reader with package_key(), so each check sees
 * what a reader gets. The tool tests expect data.dat as the default output and filelist.txt as the
 * list built from --folder.
 */
#include "tools/package_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "link/filepacker_reader.h"

namespace {

// Returns the entry's bytes, or "<missing>" when the reader cannot open it; the string is cut to
// the count actually read, so a short read fails the comparison.
std::string entry_text(const std::string& package, const std::string& entry) {
    filepacker_reader_class reader(package_key());
    if (!reader.open_binary(package, entry)) return "<missing>";
    std::string data(reader.size(), '\0');
    data.resize(reader.read(data.data(), reader.size()));
    return data;
}

TEST(PackageWriterTest, RefusesWhatThePackageCannotHold) {
    std::string error;
    EXPECT_EQ(build_package({{"", "x"}}, "k", error), "");
    EXPECT_FALSE(error.empty());
    // The explicit length 3 keeps the embedded NUL inside the name.
    EXPECT_EQ(build_package({{std::string("a\0b", 3), "x"}}, "k", error), "");
    EXPECT_FALSE(error.empty());
    // Success also clears the error left by the previous call.
    EXPECT_EQ(build_package({}, "k", error), "");
    EXPECT_TRUE(error.empty()) << "an empty package is valid";

    QTemporaryDir dir;
    EXPECT_FALSE(write_package(dir.filePath("no/such/folder/data.dat").toStdString(), {{"a", "b"}},
                               "k", error));
    EXPECT_FALSE(error.empty());
}

TEST(PackageWriterTest, Md5IsLowerCaseHex) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(PackageWriterTest, InstallListLines) {
    // An empty expected line means refusal: a permission needs an MD5, products need a permission,
    // and the destination must be non-empty and free of commas. Length: "e," plus 253 d's is 255
    // characters before CRLF; the last case totals 2+2+1+32+1+3+1+214 = 256.
    const struct {
        std::string entry, destination, md5, permission, products, line;
    } cases[] = {
        {"e", "d", "", "", "", "e,d\r\n"},
        {"e", "/x/e", "m", "*", "", "e,/x/e,m,*\r\n"},
        {"e", "/x/e", "m", "644", "-A;B", "e,/x/e,m,644,-A;B\r\n"},
        {"e", "d", "m", "", "A", ""},
        {"e", "d", "", "*", "", ""},
        {"e", "d,e", "m", "", "", ""},
        {"e", "", "", "", "", ""},
        // The reader takes at most 255 characters as one line: one more would
        // cut the destination and turn its end into a record of its own.
        {"e", std::string(253, 'd'), "", "", "", "e," + std::string(253, 'd') + "\r\n"},
        {"e", std::string(254, 'd'), "", "", "", ""},
        {"e", "/d", std::string(32, 'm'), "644", std::string(214, 'p'), ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(install_list_line(c.entry, c.destination, c.md5, c.permission, c.products, error),
                  c.line)
            << c.destination << " " << c.md5 << " " << c.permission << " " << c.products;
        // The error is set exactly when no line comes back.
        EXPECT_EQ(error.empty(), !c.line.empty());
    }
}

class PackageToolTest : public ::testing::Test {
  protected:
    // Runs in the temporary folder, so relative paths in the arguments resolve there; waits up to
    // 30 s and keeps both output streams.
    int run(const QStringList& arguments) {
        QProcess tool;
        tool.setWorkingDirectory(dir_.path());
        tool.start(ZANTER_PACKAGE_TOOL, arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        output_ = tool.readAllStandardOutput().toStdString();
        errors_ = tool.readAllStandardError().toStdString();
        return tool.exitCode();
    }

    void make_file(const QString& name, const QByteArray& data) {
        QDir(dir_.path()).mkpath(QFileInfo(dir_.filePath(name)).path());
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    std::string package() const { return dir_.filePath("data.dat").toStdString(); }

    QTemporaryDir dir_;
    std::string output_, errors_;
};

TEST_F(PackageToolTest, BuildsADemoPackageFromAFolder) {
    make_file("fw/belvekem", "program");
    make_file("fw/lib/belvekem.md5", "sum");
    make_file("version.txt", "2.15.3\r\n");
    // Files under fw become entries named by their path inside it, with destinations under
    // --install-to; the name=file argument adds an entry that stays out of filelist.txt.
    ASSERT_EQ(run({"--folder", "fw", "--install-to", "/belvekem", "--permission", "belvekem=*",
                   "--permission", "lib/belvekem.md5=644", "--products", "lib/belvekem.md5=-X;Y",
                   "updateversion.txt=version.txt"}),
              0)
        << errors_;
    EXPECT_EQ(entry_text(package(), "belvekem"), "program");
    EXPECT_EQ(entry_text(package(), "lib/belvekem.md5"), "sum");
    EXPECT_EQ(entry_text(package(), "updateversion.txt"), "2.15.3\r\n");
    EXPECT_EQ(entry_text(package(), "filelist.txt"),
              "belvekem,/belvekem/belvekem," + md5_hex("program") + ",*\r\n" +
                  "lib/belvekem.md5,/belvekem/lib/belvekem.md5," + md5_hex("sum") +
                  ",644,-X;Y\r\n");
}

TEST_F(PackageToolTest, ExplainsItselfAndRefusesBadRequests) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(output_.find("Usage: zanter-package"), std::string::npos);

    make_file("a", "1");
    make_file("fw/b", "2");
    // Status 2 marks arguments the tool cannot parse, 1 a request it refuses or cannot carry out.
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{"--bogus"}, 2},
        {{"noequals"}, 2},
        {{"x=missing-file"}, 1},
        {{"x=a", "x=a"}, 1},
        {{"--folder", "nofolder"}, 1},
        {{"--folder", "fw", "--install-to", "/d", "--products", "b=A"}, 1},
        {{"--folder", "fw", "--permission", "b=*"}, 1},
        {{"--folder", "fw", "--install-to", "/d", "filelist.txt=a"}, 1},
        {{"-o", "no/such/dir/p.dat", "x=a"}, 1},
        {{"--folder", "fw", "--install-to", QString(300, 'd')}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), c.status) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(errors_.empty());
        // No failing run may leave a data.dat behind.
        EXPECT_FALSE(QFile::exists(dir_.filePath("data.dat")));
    }
}

}  // namespace
