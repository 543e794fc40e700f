// A whole RS-232 update in real time: the main window with the real serial
// port, clock and sockets, against the controlbox-sim program on its
// pseudo-terminal.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>

#include "demo_package.h"
#include "link/Comutil.h"
#include "real_run_files.h"
#include "real_run_fixture.h"
#include "sim/testing/sim_process.h"

namespace {

using RealUpdateRun = RealRun;

TEST_F(RealUpdateRun, SerialUpdateOverAPseudoTerminal) {
    demo_package::write();

    // The box: firmware 2.14.14 with its md5 file.
    const QString root = folder.filePath("box");
    const std::string old_program = "version 2.14.14\n";
    write_file(root + "/belvekem/belvekem", old_program);
    write_file(root + "/belvekem/belvekem.md5", md5_hex(old_program) + "  belvekem\n");
    sim::SimProcess box({.root = root.toStdString(), .arguments = {"--reboot-silence", "500"}});
    ASSERT_TRUE(box.start()) << box.error();

    write_file("comet.dat", "comet catalogue");
    start_window();
    choose_pseudo_terminal(box);
    update_firmware_and_comets();

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Update completed");
    EXPECT_EQ(form->Label4->text(), "Transfer successfully accomplished.\n");
    EXPECT_EQ(read_file(root + "/belvekem/belvekem"), demo_package::new_program);
    EXPECT_EQ(read_file(root + "/belvekem/belvekem.backup"), old_program);
    EXPECT_EQ(read_file(root + "/comet.dat"), "comet catalogue");
    box.stop();
    const auto commands = box.transcript_commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "#:SB0#"), commands.end());
}

}  // namespace
