// Whole factory runs over the low-level channel in real time: the main window
// with the real serial port, clock and sockets, against the controlbox-sim
// program on its pseudo-terminal and on loopback TCP.

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

#include "demo_package.h"
#include "link/Comutil.h"
#include "platform/settings.h"
#include "real_run_files.h"
#include "real_run_fixture.h"
#include "sim/testing/sim_process.h"
#include "update/exit_allowed.h"
#include "update/normal_update.h"

namespace {

// true: RS-232 over the pseudo-terminal; false: the LAN over loopback TCP.
class RealLowLevelRun : public RealRun, public ::testing::WithParamInterface<bool> {
  protected:
    // Base setup runs first, then every case in this suite is switched onto the low-level channel
    // before the window starts.
    void SetUp() override {
        RealRun::SetUp();
        FactoryConfigSettings.low_level_channel = true;
    }

    // Exact whole-entry match by linear search, so ":GVZ#" does not match the transcript entry
    // "#:GVZ#"; the expected strings below must carry their exact prefixes.
    static bool has(const std::vector<std::string>& all, const std::string& command) {
        return std::find(all.begin(), all.end(), command) != all.end();
    }
};

// The parameter chooses the link: true for the pseudo-terminal, false for loopback TCP.
TEST_P(RealLowLevelRun, FirmwareAndCometsArriveAndTheControllerComesBack) {
    const bool serial = GetParam();
    demo_package::write();
    write_file("comet.dat", "comet catalogue");
    const QString root = folder.filePath("box");
    ASSERT_TRUE(QDir().mkpath(root));
    // The low-level program listens for 8 s at power-on and after the reboot.
    sim::SimProcess box({.root = root.toStdString(),
                         .arguments = {"--reboot-silence", "500", "--low-level-window", "8000"}});
    // The simulator must already be running before the window starts, because the serial case
    // picks its pseudo-terminal and the LAN case takes its address.
    ASSERT_TRUE(box.start()) << box.error();

    start_window();
    // The LAN case checks RadioButton2 and writes the simulator's loopback address into Edit1.
    if (serial) {
        choose_pseudo_terminal(box);
    } else {
        form->RadioButton2->setChecked(true);
        form->Edit1->setText(QString::fromStdString(box.address()));
    }
    update_firmware_and_comets();

    // A single dialog is expected, so any extra warning or error box fails the run here.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Update completed");
    EXPECT_EQ(form->Label4->text(), "Transfer successfully accomplished.\n");
    EXPECT_TRUE(exit_allowed);
    EXPECT_EQ(read_file(root + "/belvekem/belvekem"), demo_package::new_program);
    EXPECT_EQ(read_file(root + "/belvekem/belvekem.md5"), demo_package::new_program_md5);
    EXPECT_EQ(read_file(root + "/root/installssh"), demo_package::install_script);
    EXPECT_EQ(read_file(root + "/comet.dat"), "comet catalogue");
    // The ".new" file should be gone, in line with the mv command checked below.
    EXPECT_EQ(read_file(root + "/belvekem/belvekem.new"), "<missing>");
    box.stop();

    const auto commands = box.transcript_commands();
    EXPECT_TRUE(has(commands, ":[access code]#"));
    EXPECT_TRUE(has(commands, ":GVN#"));
    // ":SB0#" is expected only over serial and "init 4" only over the LAN, and each is checked
    // both ways.
    EXPECT_EQ(has(commands, ":SB0#"), serial);
    EXPECT_EQ(has(commands, ":system0init 4#"), !serial);
    EXPECT_TRUE(has(commands, "#:GVZ#"));
    EXPECT_TRUE(has(commands, "#:system0mv -f /belvekem/belvekem.new /belvekem/belvekem#"));
    EXPECT_TRUE(has(commands, "#:system0chmod a+wx /belvekem/paralleloff#"));
    EXPECT_TRUE(has(commands, "#:system0shutdown -r now#"));
    EXPECT_TRUE(has(commands, "#\\x06"));
    const auto lines = box.transcript_lines();
    // No raw transcript line may contain the access code; the command list shows it only as
    // "[access code]".
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(platform::low_level_access_code()), std::string::npos);
    }
    // The rebooted box must report the package's version, 2.15.0.
    const auto running_new = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("running /belvekem/belvekem 2.15.0") != std::string::npos;
    });
    EXPECT_NE(running_new, lines.end());
    // The pseudo-terminal followed the switch to 115200 bps.
    const bool switched = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("listening at 115200 bps") != std::string::npos;
    });
    EXPECT_EQ(switched, serial);
}

// Bool() yields false and then true, named Loopback and PseudoTerminal.
INSTANTIATE_TEST_SUITE_P(Links, RealLowLevelRun, ::testing::Bool(), [](const auto& info) {
    return info.param ? "PseudoTerminal" : "Loopback";
});

}  // namespace
