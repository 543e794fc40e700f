/*
 * Exercises sim::ShellInterpreter, which takes the shell lines the program sends and carries out a
 * small recognised set on a RootFolder: cp, mv, rm, chmod, touch, md5sum with a redirect, cd,
 * program starts and restart lines. The fixture owns a temporary directory, a RootFolder over it
 * and an interpreter bound to that folder. Member order matters here, because each of the three is
 * built from the one declared before it. run hands cwd over by reference, so a cd lasts into the
 * following lines. Each result carries an exit status, whether the line was recognised, and an
 * action for lines that restart the box.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "sim/shell_interpreter.h"

namespace {

class Shell : public ::testing::Test {
  protected:
    // The controller folders exist before each test, so the lines below can write into
    // "/belvekem", "/root" and "/etc".
    void SetUp() override { ASSERT_TRUE(root.make_controller_folders()); }

    QTemporaryDir dir;
    sim::RootFolder root{dir.path().toStdString()};
    sim::ShellInterpreter shell{root};
    std::string cwd = "/";

    // cwd is passed as the working folder for relative paths, and a successful cd updates it.
    sim::ShellResult run(const std::string& line) { return shell.run(line, cwd); }
};

TEST_F(Shell, InstallationLinesActOnTheRootFolder) {
    root.write("/belvekem/belvekem", "old");
    root.write("/belvekem/belvekem.new", "new");
    root.write("/location.dat", "x");

    EXPECT_EQ(run("cp /belvekem/belvekem /belvekem/belvekem.backup").status, 0);
    EXPECT_EQ(run("mv -f /belvekem/belvekem.new /belvekem/belvekem").status, 0);
    EXPECT_EQ(run("chmod a+wx /belvekem/belvekem").status, 0);
    // With -f, rm succeeds whether or not the file is there; plain rm on a missing file returns 1.
    EXPECT_EQ(run("rm -f /location.dat").status, 0);
    EXPECT_EQ(run("rm -f /location.dat").status, 0);
    EXPECT_EQ(run("rm /location.dat").status, 1);

    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "new");
    EXPECT_EQ(root.read("/belvekem/belvekem.backup").value_or(""), "old");
    EXPECT_FALSE(root.exists("/belvekem/belvekem.new"));
    // a+wx sets write and execute for owner, group and others, which are exactly the bits under
    // the 0333 mask.
    EXPECT_EQ(root.mode("/belvekem/belvekem").value_or(0) & 0333U, 0333U);
    EXPECT_FALSE(root.exists("/location.dat"));
    // The second move has nothing to move.
    EXPECT_EQ(run("mv -f /belvekem/belvekem.new /belvekem/belvekem").status, 1);
}

TEST_F(Shell, NothingGoesIntoAFolderThatIsNotThere) {
    ASSERT_TRUE(root.write("/belvekem/belvekem", "program"));
    const std::string lines[] = {
        "cp /belvekem/belvekem /nowhere/copy",
        "mv -f /belvekem/belvekem /nowhere/belvekem",
        "md5sum /belvekem/belvekem > /nowhere/sum.md5",
        "touch -t 201903070905.42 /nowhere/stamp",
        "touch -t 201903070905.42 /belvekem/new/stamp",
    };
    // Each line returns 1 whether the missing folder is the target of cp, mv, a redirect or touch.
    // The last line checks a missing subfolder under a folder that does exist.
    for (const std::string& line : lines) EXPECT_EQ(run(line).status, 1) << line;
    EXPECT_FALSE(root.exists("/nowhere"));
    EXPECT_FALSE(root.exists("/belvekem/new"));
    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "program");
}

TEST_F(Shell, TouchSetsTheLocalDate) {
    root.write("/belvekem/belvekem", "x");
    // The -t stamp is given as year, month, day, hour and minute, then seconds after the dot. The
    // check below builds the expected value as a local QDateTime, so the stamp is applied as local
    // time.
    EXPECT_EQ(run("touch -t 201903070905.42 /belvekem/belvekem").status, 0);
    const QDateTime t =
        QFileInfo(QString::fromStdString(*root.host_path("/belvekem/belvekem"))).lastModified();
    EXPECT_EQ(t, QDateTime(QDate(2019, 3, 7), QTime(9, 5, 42)));
    // A stamp without minutes and seconds is refused with status 1.
    EXPECT_EQ(run("touch -t 2019030709 /belvekem/belvekem").status, 1);
}

TEST_F(Shell, Md5sumWritesItsLineAndCdLastsForTheShell) {
    root.write("/belvekem/tqemergency", "abcdef");
    // The relative redirect target resolves against cwd "/". The written line is the digest, two
    // spaces, the path exactly as given, and a newline.
    EXPECT_EQ(run("md5sum /belvekem/tqemergency > ___temporary.md5").status, 0);
    EXPECT_EQ(root.read("/___temporary.md5").value_or(""),
              "e80b5017098950fc58aad83c8c14978e  /belvekem/tqemergency\n");
    EXPECT_EQ(run("md5sum /missing > ___temporary.md5").status, 1);
    // A failed md5sum still leaves the redirect target empty rather than absent, as a shell that
    // opens the file before running the command would.
    EXPECT_EQ(root.read("/___temporary.md5").value_or("?"), "");

    root.write("/root/installssh", "#!/bin/sh\n");
    EXPECT_EQ(run("cd /root").status, 0);
    EXPECT_EQ(cwd, "/root");
    // A cd to a missing folder fails and leaves cwd where it was.
    EXPECT_EQ(run("cd /nowhere").status, 1);
    EXPECT_EQ(cwd, "/root");
    // "installssh" resolves against the new cwd "/root". An octal mode replaces all the permission
    // bits, so the mode is exactly 0755.
    EXPECT_EQ(run("chmod 755 installssh").status, 0);
    EXPECT_EQ(root.mode("/root/installssh").value_or(0), 0755U);
}

TEST_F(Shell, ProgramsAreStartedOnlyInNameAndUnknownLinesSucceed) {
    root.write("/root/installssh", "rm -rf /\n");
    // Starting a program is only accounted as done: the script inside is not interpreted and the
    // file is left alone. A missing program gives 127.
    const auto ran = run("/root/installssh");
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(ran.known);
    EXPECT_TRUE(root.exists("/root/installssh"));
    EXPECT_EQ(run("/root/missing").status, 127);

    // An unrecognised line reports success with known false and does nothing, so no "/x" appears.
    const auto unknown = run("echo hello | tee /x");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_FALSE(unknown.known);
    EXPECT_FALSE(root.exists("/x"));
}

TEST_F(Shell, LinesThatRestartTheBox) {
    using Action = sim::ShellResult::Action;
    // reboot and shutdown -r ask for a reboot, init 3 asks only for a restart of the program, and
    // other runlevels ask for nothing.
    EXPECT_EQ(run("reboot").action, Action::Reboot);
    EXPECT_EQ(run("shutdown -r now").action, Action::Reboot);
    EXPECT_EQ(run("init 3").action, Action::RestartProgram);
    EXPECT_EQ(run("init 4").action, Action::None);
    // A path that climbs above the root with ".." is refused with status 1.
    EXPECT_EQ(run("chmod a+x /..").status, 1);
}

TEST_F(Shell, LogRotationLineMakesWeeklyRotationsDaily) {
    // The content mixes a line that is only "weekly", a comment that contains the word, and
    // "weeklyx".
    root.write("/etc/logrotate.conf", "weekly\nrotate 4\n# weekly here stays\nweeklyx\n");
    EXPECT_EQ(run(sim::ShellInterpreter::log_rotation_line()).status, 0);
    // Only a "weekly" at the start of a line becomes "daily " with a trailing space, even when
    // more text follows as in "weeklyx". The comment line is untouched, and the working copy
    // ".new" is gone afterwards.
    EXPECT_EQ(root.read("/etc/logrotate.conf").value_or(""),
              "daily \nrotate 4\n# weekly here stays\ndaily x\n");
    EXPECT_FALSE(root.exists("/etc/logrotate.conf.new"));

    // Nothing to change: the copy is removed and the file stays.
    EXPECT_EQ(run(sim::ShellInterpreter::log_rotation_line()).status, 0);
    EXPECT_EQ(root.read("/etc/logrotate.conf").value_or(""),
              "daily \nrotate 4\n# weekly here stays\ndaily x\n");
    EXPECT_FALSE(root.exists("/etc/logrotate.conf.new"));
    // The command text is pinned at 652 bytes, so any edit to it shows up here.
    EXPECT_EQ(sim::ShellInterpreter::log_rotation_line().size(), 652U);
}

TEST_F(Shell, LinksAndOddNamesNeverLeadOutOfTheRoot) {
    QTemporaryDir outside;
    ASSERT_TRUE(root.write("/belvekem/belvekem", "program"));
    QFile secret(outside.path() + "/secret");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    const QString in = dir.path();
    // This is the relative path from the root to the outside folder, so the two relative links
    // reach outside only through "..".
    const QString up = QDir(in).relativeFilePath(outside.path());
    // Four links are placed in the root, each leading outside: a folder and a file, each in an
    // absolute and a relative form.
    ASSERT_TRUE(QFile::link(outside.path(), in + "/abs"));
    ASSERT_TRUE(QFile::link(up, in + "/rel"));
    ASSERT_TRUE(QFile::link(outside.path() + "/secret", in + "/absfile"));
    ASSERT_TRUE(QFile::link(up + "/secret", in + "/relfile"));

    const std::string lines[] = {
        "cp /abs/secret /copy",
        "cp rel/secret /copy",
        "cp /absfile /copy",
        "cp relfile /copy",
        "mv -f /absfile /copy",
        "mv -f relfile /copy",
        "mv -f /rel /copy",
        "cp /belvekem/belvekem /abs/new",
        "cp /belvekem/belvekem rel/new",
        "cp /belvekem/belvekem /absfile",
        "cp /belvekem/belvekem /relfile",
        "mv -f /belvekem/belvekem /abs",
        "mv -f /belvekem/belvekem rel/",
        "mv -f /belvekem/belvekem /relfile",
        "md5sum /belvekem/belvekem > /abs/new",
        "md5sum /belvekem/belvekem > relfile",
        "touch -t 201903070905.42 /abs/new",
        "touch -t 201903070905.42 relfile",
        "chmod 777 /absfile",
        "chmod 777 rel/secret",
        "rm /abs/secret",
        "rm rel/secret",
        "cd /abs",
        "cd rel",
        "cp /belvekem/belvekem ../new",
        std::string("cp /belvekem/belvekem /a\0b", 27),
    };
    // Every line must fail, and cwd must stay "/" even for the cd attempts through the links.
    for (const std::string& line : lines) {
        EXPECT_NE(run(line).status, 0) << line;
        EXPECT_EQ(cwd, "/") << line;
    }
    // The outside folder still holds only "secret", with its content unchanged and no
    // other-execute bit, so neither chmod 777 nor any other line reached it.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"secret"});
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "secret");
    EXPECT_EQ(QFile::permissions(secret.fileName()) & QFileDevice::ExeOther, 0);
    EXPECT_FALSE(root.exists("/copy"));
    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "program");

    // Bytes that are no text still name a file inside the root.
    EXPECT_EQ(run("cp /belvekem/belvekem /odd\xff\xfe\x01name").status, 0);
    EXPECT_EQ(root.read("/odd\xff\xfe\x01name").value_or(""), "program");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"secret"});
}

TEST_F(Shell, ChmodLeavesFoldersUsable) {
    // The controller's shell runs as root, whom no permission bit stops; the
    // stand-in must not lock itself out of its own folders either.
    ASSERT_TRUE(root.write("/belvekem/belvekem", "program"));
    // Neither a-x on a folder nor 000 on the root takes away the owner's rwx bits. The last chmod
    // shows that 0644 asked for on a folder is stored as 0744.
    EXPECT_EQ(run("chmod a-x /belvekem").status, 0);
    EXPECT_EQ(run("chmod 000 /").status, 0);
    EXPECT_EQ(run("chmod 0644 /belvekem").status, 0);
    EXPECT_EQ(root.mode("/").value_or(0) & 0700U, 0700U);
    EXPECT_EQ(root.mode("/belvekem").value_or(0), 0744U);
    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "program");
    // Writing and moving inside the changed folders still works.
    EXPECT_TRUE(root.write("/belvekem/belvekem.new", "new"));
    EXPECT_EQ(run("mv -f /belvekem/belvekem.new /belvekem/belvekem").status, 0);
    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "new");
}

}  // namespace
