// The md5-based choice of files against controlbox-sim as a separate program,
// over loopback TCP and a pseudo-terminal, on the real platform.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "link/Comutil.h"
#include "link/filepacker_reader.h"
#include "link/testing/link_sockets.h"
#include "sim/testing/sim_process.h"
#include "tools/package_writer.h"
#include "update/file_selection.h"
#include "work_folder_test.h"

namespace {

using Commands = std::vector<std::string>;

// The package's "same" entry and the file written to the box's /belvekem/same hold this same text,
// so their md5 sums agree and the file is left out of the selection.
const std::string same = "installed as listed";
// This text is packaged as "changed", while the box holds "older" at /belvekem/changed, so the
// sums differ and only "changed" is chosen.
const std::string newer = "newer than installed";

class FileSelectionEndToEnd : public WorkFolderTest {
  protected:
    // Builds the package, then the simulator's root, then the listed records, whose md5 sums come
    // from the packaged texts. The sums are never taken from the box's copies, so a box file is
    // chosen exactly when it differs from the package.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        std::string error;
        ASSERT_TRUE(write_package(package_file_name, {{"same", same}, {"changed", newer}},
                                  package_key(), error))
            << error;
        // A file at the main program's path, whose first line is a version line.
        put("/belvekem/belvekem", "version 2.15.1\nprogram");
        put("/belvekem/same", same);
        put("/belvekem/changed", "older");
        for (const char* entry : {"same", "changed"}) {
            list_.emplace_back(entry, std::string("/belvekem/") + entry);
            // The listed md5 is the sum of what the package holds for the entry, not of what the
            // box holds.
            list_.back().md5 = md5_hex(list_.back().entry == "same" ? same : newer);
        }
    }

    void TearDown() override {
        // The link is closed before the base class tears down the work folder, so no connection is
        // still open when the test ends.
        close_link();
        WorkFolderTest::TearDown();
    }

    // The path is appended to root_, the folder the simulator is started on, so "/belvekem/x"
    // lands inside the temporary folder. Missing parent folders are made first.
    void put(const std::string& path, const std::string& data) {
        const QString host = root_.path() + QString::fromStdString(path);
        QDir().mkpath(QFileInfo(host).path());
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.data(), static_cast<qint64>(data.size()));
    }

    void start(std::vector<std::string> arguments = {}) {
        // The simulator is a separate process whose file system root is root_. Extra command-line
        // arguments such as "--no-serial" pass straight through.
        box_ = std::make_unique<sim::SimProcess>(sim::SimProcessSettings{
            .root = root_.path().toStdString(), .arguments = std::move(arguments)});
        ASSERT_TRUE(box_->start()) << box_->error();
    }

    // The md5 queries the stand-in received, in order; it is stopped first,
    // so that its transcript is complete.
    Commands queries() {
        close_link();
        box_->stop();
        Commands out;
        for (const auto& c : box_->transcript_commands()) {
            // Both query styles pass this filter: "mdfile0" commands contain "mdfile", and the
            // shell pair contains "md5" twice over, in "md5sum" and in
            // "catfile0,___temporary.md5".
            if (c.find("md5") != std::string::npos || c.find("mdfile") != std::string::npos) {
                out.push_back(c);
            }
        }
        return out;
    }

    static std::string entries(const std::vector<install_files>& list) {
        // Each entry is followed by one space, so one chosen file reads "changed " and none reads
        // "".
        std::string out;
        for (const auto& f : list) out += f.entry + " ";
        return out;
    }

    QTemporaryDir root_;
    std::vector<install_files> list_;
    // Supplies the command socket that open_link uses for the TCP connection.
    link_testing::LinkSockets sockets_;
    std::unique_ptr<sim::SimProcess> box_;
};

// Over TCP, with the simulator's serial side turned off, both query styles choose only "changed".
// The transcript shows both mdfile queries, then both md5sum-and-read pairs, since both files
// exist on the box.
TEST_F(FileSelectionEndToEnd, BothQueriesOverTcp) {
    start({"--no-serial"});
    ASSERT_TRUE(
        open_link(box_->address().c_str(), 100, 0, sockets_.command_socket(), controller_tcp_port));
    // Passing false asks with the controller's md5 command, version 2.15.1 being high enough for
    // it.
    EXPECT_EQ(entries(select_files_to_install("2.15.1", "KX1", list_, false)), "changed ");
    // Passing true asks through the shell with md5sum, then reads the temporary file back.
    EXPECT_EQ(entries(select_files_to_install("2.15.1", "KX1", list_, true)), "changed ");
    EXPECT_EQ(queries(), (Commands{":mdfile0,/belvekem/same,-1#", ":mdfile0,/belvekem/changed,-1#",
                                   ":system0md5sum /belvekem/same > ___temporary.md5#",
                                   ":catfile0,___temporary.md5#",
                                   ":system0md5sum /belvekem/changed > ___temporary.md5#",
                                   ":catfile0,___temporary.md5#"}));
}

TEST_F(FileSelectionEndToEnd, Md5CommandOverAPseudoTerminal) {
    start();
    // Here the device path and a speed of 9600 with port 0 select the serial connection.
    ASSERT_TRUE(open_link(box_->serial_device().c_str(), 100, 9600, sockets_.command_socket(), 0));
    // At 2.9.16 the controller's own md5 command is used, so only the two mdfile queries appear.
    EXPECT_EQ(entries(select_files_to_install("2.9.16", "KX1", list_, false)), "changed ");
    EXPECT_EQ(queries(),
              (Commands{":mdfile0,/belvekem/same,-1#", ":mdfile0,/belvekem/changed,-1#"}));
}

}  // namespace
