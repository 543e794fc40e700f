/*
 * Exercises sim::RootFolder, which maps absolute controller paths onto a host directory and
 * carries out file operations there. The static resolve normalises a path, joining a relative one
 * to a given working folder, and refuses any path that holds "..", a NUL byte, or no text at all.
 * The instance methods refuse symbolic links anywhere along a path and never create missing parent
 * folders. Because of that, stores into nested paths succeed only after make_controller_folders
 * has laid out the expected tree. Each test builds its root over a fresh QTemporaryDir.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "sim/root_folder.h"

namespace {

TEST(RootFolder, ResolvesControllerPathsBelowTheRoot) {
    EXPECT_EQ(sim::RootFolder::resolve("/belvekem/belvekem").value_or("?"), "/belvekem/belvekem");
    EXPECT_EQ(sim::RootFolder::resolve("installssh", "/root").value_or("?"), "/root/installssh");
    // Repeated slashes, "." parts and a trailing slash are collapsed, so "//a/./b/" comes out as
    // "/a/b".
    EXPECT_EQ(sim::RootFolder::resolve("//a/./b/").value_or("?"), "/a/b");
    EXPECT_EQ(sim::RootFolder::resolve("/").value_or("?"), "/");
}

TEST(RootFolder, RefusesPathsThatCouldLeaveIt) {
    // Even a ".." that would stay inside after folding, as in "/a/../b", is refused rather than
    // folded. The NUL case needs the length-4 constructor, or the literal would stop at "/a".
    const std::string bad_paths[] = {"/../etc/passwd",        "..", "/a/../b", "a/..",
                                     std::string("/a\0b", 4), ""};
    for (const std::string& bad : bad_paths) {
        EXPECT_FALSE(sim::RootFolder::resolve(bad).has_value()) << bad;
    }
}

TEST(RootFolder, RefusesSymbolicLinksOnTheWay) {
    QTemporaryDir outside;
    QTemporaryDir root_dir;
    // Both links sit inside the root and point outside it: one to a folder, and one to a file that
    // does not exist yet.
    ASSERT_TRUE(QFile::link(outside.path(), root_dir.path() + "/escape"));
    ASSERT_TRUE(QFile::link(outside.path() + "/secret", root_dir.path() + "/file"));
    sim::RootFolder root(root_dir.path().toStdString());
    EXPECT_FALSE(root.write("/escape/x", "data"));
    EXPECT_FALSE(root.write("/file", "data"));
    EXPECT_FALSE(root.read("/file").has_value());
    EXPECT_FALSE(root.rename("/file", "/other"));
    // The outside folder is still empty, so no call followed either link, not even the dangling
    // one that a write would otherwise have created.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST(RootFolder, FileOperationsStayInsideAndWork) {
    QTemporaryDir dir;
    sim::RootFolder root(dir.path().toStdString());
    ASSERT_TRUE(root.make_folders("/belvekem"));
    ASSERT_TRUE(root.write("/belvekem/belvekem.new", "abc"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/belvekem/belvekem.new"));
    EXPECT_TRUE(root.append("/belvekem/belvekem.new", "def"));
    // "abc" plus the appended "def" make 6 bytes.
    EXPECT_EQ(root.size("/belvekem/belvekem.new").value_or(-1), 6);
    EXPECT_EQ(root.md5("/belvekem/belvekem.new").value_or(""), "e80b5017098950fc58aad83c8c14978e");
    EXPECT_TRUE(root.truncate("/belvekem/belvekem.new", 2));
    EXPECT_EQ(root.read("/belvekem/belvekem.new").value_or(""), "ab");
    EXPECT_TRUE(root.rename("/belvekem/belvekem.new", "/belvekem/belvekem"));
    EXPECT_FALSE(root.exists("/belvekem/belvekem.new"));
    EXPECT_TRUE(root.copy("/belvekem/belvekem", "/belvekem/belvekem.backup"));
    // The '+' sign adds the 0111 bits to the existing mode instead of replacing it, which is why
    // the check below masks with 0111.
    EXPECT_TRUE(root.change_mode("/belvekem/belvekem", 0111U, '+'));
    EXPECT_EQ(root.mode("/belvekem/belvekem").value_or(0) & 0111U, 0111U);
    EXPECT_TRUE(root.remove("/belvekem/belvekem.backup"));
    EXPECT_FALSE(root.size("/missing").has_value());
    // A path that names an existing folder cannot be written as a file.
    EXPECT_FALSE(root.write("/belvekem", "a folder is not a file"));
}

TEST(RootFolder, AFileGoesOnlyIntoAFolderThatIsThere) {
    QTemporaryDir dir;
    sim::RootFolder root(dir.path().toStdString());
    ASSERT_TRUE(root.write("/comet.dat", "comets"));
    // Each entry pairs a label with one storing operation, so every way of putting a file at a
    // path runs through the same checks.
    struct Store {
        const char* what;
        bool (*store)(sim::RootFolder&, const std::string&);
    };
    const Store stores[] = {
        {"write", [](sim::RootFolder& r, const std::string& p) { return r.write(p, "x"); }},
        {"append", [](sim::RootFolder& r, const std::string& p) { return r.append(p, "x"); }},
        {"truncate", [](sim::RootFolder& r, const std::string& p) { return r.truncate(p, 0); }},
        {"rename",
         [](sim::RootFolder& r, const std::string& p) { return r.rename("/comet.dat", p); }},
        {"copy", [](sim::RootFolder& r, const std::string& p) { return r.copy("/comet.dat", p); }},
        {"set_modified",
         [](sim::RootFolder& r, const std::string& p) {
             return r.set_modified(p, 2019, 3, 7, 9, 5, 42);
         }},
    };
    for (const Store& s : stores) {
        // Every store fails because "/root" is missing, can_store agrees, and the failed attempt
        // does not create the folder as a side effect.
        EXPECT_FALSE(s.store(root, "/root/installssh")) << s.what;
        EXPECT_FALSE(root.can_store("/root/installssh"));
        EXPECT_FALSE(root.exists("/root")) << s.what;
    }
    // The failed rename and copy left their source untouched.
    EXPECT_EQ(root.read("/comet.dat").value_or(""), "comets");
    // A file is no folder.
    EXPECT_FALSE(root.write("/comet.dat/inside", "x"));

    // A box laid out as a controller's takes the files the program sends.
    ASSERT_TRUE(root.make_controller_folders());
    // Every folder listed by controller_folders now exists, including "/root", which the second
    // loop relies on.
    for (const std::string& folder : sim::controller_folders())
        EXPECT_TRUE(root.is_directory(folder)) << folder;
    for (const Store& s : stores) {
        // The source is rewritten each round because the rename round moved it away.
        ASSERT_TRUE(root.write("/comet.dat", "comets"));
        EXPECT_TRUE(s.store(root, "/root/installssh")) << s.what;
        EXPECT_TRUE(root.exists("/root/installssh")) << s.what;
        // The target is removed so that the next operation does not meet an existing file.
        ASSERT_TRUE(root.remove("/root/installssh"));
    }
}

}  // namespace
