#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "sim/shell_interpreter.h"

namespace {

class Shell : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    sim::RootFolder root{dir.path().toStdString()};
    sim::ShellInterpreter shell{root};
    std::string cwd = "/";

    sim::ShellResult run(const std::string& line) { return shell.run(line, cwd); }
};

TEST_F(Shell, InstallationLinesActOnTheRootFolder) {
    root.write("/belvekem/belvekem", "old");
    root.write("/belvekem/belvekem.new", "new");
    root.write("/location.dat", "x");

    EXPECT_EQ(run("cp /belvekem/belvekem /belvekem/belvekem.backup").status, 0);
    EXPECT_EQ(run("mv -f /belvekem/belvekem.new /belvekem/belvekem").status, 0);
    EXPECT_EQ(run("chmod a+wx /belvekem/belvekem").status, 0);
    EXPECT_EQ(run("rm -f /location.dat").status, 0);
    EXPECT_EQ(run("rm -f /location.dat").status, 0);
    EXPECT_EQ(run("rm /location.dat").status, 1);

    EXPECT_EQ(root.read("/belvekem/belvekem").value_or(""), "new");
    EXPECT_EQ(root.read("/belvekem/belvekem.backup").value_or(""), "old");
    EXPECT_FALSE(root.exists("/belvekem/belvekem.new"));
    EXPECT_EQ(root.mode("/belvekem/belvekem").value_or(0) & 0333U, 0333U);
    EXPECT_FALSE(root.exists("/location.dat"));
    // The second move has nothing to move.
    EXPECT_EQ(run("mv -f /belvekem/belvekem.new /belvekem/belvekem").status, 1);
}

TEST_F(Shell, TouchSetsTheLocalDate) {
    root.write("/belvekem/belvekem", "x");
    EXPECT_EQ(run("touch -t 201903070905.42 /belvekem/belvekem").status, 0);
    const QDateTime t =
        QFileInfo(QString::fromStdString(*root.host_path("/belvekem/belvekem"))).lastModified();
    EXPECT_EQ(t, QDateTime(QDate(2019, 3, 7), QTime(9, 5, 42)));
    EXPECT_EQ(run("touch -t 2019030709 /belvekem/belvekem").status, 1);
}

TEST_F(Shell, Md5sumWritesItsLineAndCdLastsForTheShell) {
    root.write("/belvekem/tqemergency", "abcdef");
    EXPECT_EQ(run("md5sum /belvekem/tqemergency > ___temporary.md5").status, 0);
    EXPECT_EQ(root.read("/___temporary.md5").value_or(""),
              "e80b5017098950fc58aad83c8c14978e  /belvekem/tqemergency\n");
    EXPECT_EQ(run("md5sum /missing > ___temporary.md5").status, 1);
    EXPECT_EQ(root.read("/___temporary.md5").value_or("?"), "");

    root.write("/root/installssh", "#!/bin/sh\n");
    EXPECT_EQ(run("cd /root").status, 0);
    EXPECT_EQ(cwd, "/root");
    EXPECT_EQ(run("cd /nowhere").status, 1);
    EXPECT_EQ(cwd, "/root");
    EXPECT_EQ(run("chmod 755 installssh").status, 0);
    EXPECT_EQ(root.mode("/root/installssh").value_or(0), 0755U);
}

TEST_F(Shell, ProgramsAreStartedOnlyInNameAndUnknownLinesSucceed) {
    root.write("/root/installssh", "rm -rf /\n");
    const auto ran = run("/root/installssh");
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(ran.known);
    EXPECT_TRUE(root.exists("/root/installssh"));
    EXPECT_EQ(run("/root/missing").status, 127);

    const auto unknown = run("echo hello | tee /x");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_FALSE(unknown.known);
    EXPECT_FALSE(root.exists("/x"));
}

TEST_F(Shell, LinesThatRestartTheBox) {
    using Action = sim::ShellResult::Action;
    EXPECT_EQ(run("reboot").action, Action::Reboot);
    EXPECT_EQ(run("shutdown -r now").action, Action::Reboot);
    EXPECT_EQ(run("init 3").action, Action::RestartProgram);
    EXPECT_EQ(run("init 4").action, Action::None);
    EXPECT_EQ(run("chmod a+x /..").status, 1);
}

TEST_F(Shell, LogRotationLineMakesWeeklyRotationsDaily) {
    root.write("/etc/logrotate.conf", "weekly\nrotate 4\n# weekly here stays\nweeklyx\n");
    EXPECT_EQ(run(sim::ShellInterpreter::log_rotation_line()).status, 0);
    EXPECT_EQ(root.read("/etc/logrotate.conf").value_or(""),
              "daily \nrotate 4\n# weekly here stays\ndaily x\n");
    EXPECT_FALSE(root.exists("/etc/logrotate.conf.new"));

    // Nothing to change: the copy is removed and the file stays.
    EXPECT_EQ(run(sim::ShellInterpreter::log_rotation_line()).status, 0);
    EXPECT_EQ(root.read("/etc/logrotate.conf").value_or(""),
              "daily \nrotate 4\n# weekly here stays\ndaily x\n");
    EXPECT_FALSE(root.exists("/etc/logrotate.conf.new"));
    EXPECT_EQ(sim::ShellInterpreter::log_rotation_line().size(), 652U);
}

}  // namespace
