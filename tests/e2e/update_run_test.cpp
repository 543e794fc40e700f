// Whole update runs through "Update Now" of the real main window against the
// controller stand-in, wired to the platform fakes and run in virtual time:
// what the stand-in received, the files it holds afterwards, the status texts
// and how each run ends.

#include <gtest/gtest.h>

#include "update_run_fixture.h"

namespace {

using namespace update_run;

TEST_F(UpdateRunTest, LanUpdateInstallsTheNewerFirmware) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_lan();
    tick(true, true);
    ASSERT_TRUE(write_local("asteroid.dat", "asteroid catalogue"));
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.boxes()[0].caption, "Update completed");
    EXPECT_EQ(file("/asteroid.dat"), "asteroid catalogue");
    EXPECT_TRUE(status->saw(blue, "updating asteroids..."));
    EXPECT_EQ(count("!#"), 1);
    EXPECT_EQ(count("#:GVZ#"), 1);
    EXPECT_EQ(count("#:DOWNASK2.15.0#"), 1);
    EXPECT_EQ(count("#:GVP#"), 1);
    EXPECT_EQ(count(std::string("#:system0") + log_rotation_script + "#"), 1);
    // Only the files whose md5 differs travel.
    // Firmware 2.14.14 takes the fast stream.
    EXPECT_TRUE(uploaded("/belvekem/belvekem.new", "DOWNNEF"));
    EXPECT_TRUE(uploaded("/belvekem/belvekem.md5.new", "DOWNNEF"));
    EXPECT_TRUE(uploaded("/root/installssh", "DOWNNEF"));
    EXPECT_FALSE(uploaded("/etc/same.cfg"));
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    EXPECT_EQ(file("/belvekem/belvekem.md5"), new_program_md5);
    EXPECT_EQ(file("/belvekem/belvekem.backup"), old_program);
    EXPECT_EQ(count("#:system0chmod a+wx /belvekem/belvekem#"), 1);
    EXPECT_EQ(count("#:system0touch -t 200001010000.00 /belvekem/belvekem#"), 1);
    EXPECT_EQ(count("#:system0/root/installssh#"), 1);
    EXPECT_GE(count("#:reboot#"), 1);
    EXPECT_EQ(count("#:TERMINAL#"), 0);

    EXPECT_TRUE(status->saw(green, "Software version 2.14.14 running. Starting update."));
    EXPECT_TRUE(status->saw(blue, "updating firmware..."));
    EXPECT_TRUE(status->saw(black, "Update completed. Rebooting...\n"));
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
    EXPECT_EQ(form->Label4->text(), "Transfer successfully accomplished.\n");
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_EQ(progress->fractions.back(), 1.0);
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(buttons_enabled());
}

TEST_F(UpdateRunTest, SerialUpdateSwitchesSpeedAndInstalls) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(count("#:SB0#"), 1);
    EXPECT_TRUE(status->saw(black, "Communication OK at 115200 bps\n"));
    EXPECT_TRUE(uploaded("/belvekem/belvekem.new"));
    EXPECT_FALSE(uploaded("/etc/same.cfg"));
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    EXPECT_EQ(file("/belvekem/belvekem.backup"), old_program);
    EXPECT_GE(count("#:reboot#"), 1);
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
}

// Only the comet and UTC items are ticked (the third and fifth arguments, matching the files
// written below), so no firmware is sent, no reboot follows and the run has to bring the line back
// down itself.
TEST_F(UpdateRunTest, DataOnlySerialRunSwitchesBackTo9600) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(false, false, true, false, true);
    // Catalogues of known sizes, each filled with one letter, so a truncated or mixed-up upload
    // shows in the byte-for-byte file comparisons below.
    const std::string comets(3000, 'c');
    const std::string utc(900, 'u');
    ASSERT_TRUE(write_local("comet.dat", comets));
    ASSERT_TRUE(write_local("user_utc.bin", utc));
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(file("/comet.dat"), comets);
    EXPECT_EQ(file("/user_utc.bin"), utc);
    // The time reload follows the UTC upload; 2.14.14 lies above 2.13.18, the lowest version the
    // version table expects a reload from.
    EXPECT_EQ(count("#:reloadti#"), 1);
    EXPECT_FALSE(uploaded("/belvekem/belvekem.new"));
    EXPECT_EQ(count(std::string("#:system0") + log_rotation_script + "#"), 1);
    EXPECT_EQ(count("#:SB0#"), 1);
    EXPECT_EQ(count("#:SB6#"), 1);
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_EQ(box->controller().serial_bps(), 9600u);
    EXPECT_TRUE(status->saw(blue, "updating comets..."));
    EXPECT_TRUE(status->saw(blue, "updating UTC / Earth rotation..."));
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
    // total 3000 + 900 + 1024 bytes; the run ends on the full bar.
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_DOUBLE_EQ(progress->fractions.back(), 1.0);
}

// When the port is taken away after the catalogue upload, the run still shows the completion box,
// allows the exit and hides the window, but ends on a red status about the speed it could not
// restore.
TEST_F(UpdateRunTest, ADataOnlySerialRunThatCannotSwitchBackStillCompletes) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(false, false, true);
    ASSERT_TRUE(write_local("comet.dat", "comets"));
    // Another program takes the port once the catalogue is on the box.
    const int hook = clock.add_time_hook([this] {
        // The time hook runs as virtual time advances and takes the line only once the comet file
        // exists on the box, so the upload itself is not disturbed.
        if (uploaded("/comet.dat")) serial.line(device).held_elsewhere = true;
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    // Hooks are removed after the run so they cannot fire while the checks below run.
    clock.remove_hook(hook);

    expect_boxes({completion_text});
    EXPECT_EQ(file("/comet.dat"), "comets");
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Transfer completed, cannot switch back comm speed "
                                              "to 9600 bps.\n")));
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
}

struct RefusalCase {
    const char* name;
    std::string installed;
    demo_package::layout package;
    std::string downgrade_answer;
    std::vector<MessageAnswer> answers;
    std::vector<std::string> boxes;
};

// The instantiation's name function turns each case's name into the test name.
class RefusalTest : public UpdateRunTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal must stop before any upload, reboot or log rotation, and leave the window open
// with its buttons enabled and the exit not allowed.
TEST_P(RefusalTest, EndsBeforeAnythingIsSent) {
    const RefusalCase& c = GetParam();
    write_package(c.package);
    sim::ControllerOptions options;
    options.downgrade_answer = c.downgrade_answer;
    start_box(c.installed, options);
    start_window();
    choose_lan();
    tick(true, true);
    // This case needs the asteroid file to be absent so that the run asks about it; every other
    // case provides the file, so only the refusal under test is shown.
    if (std::string(c.name) != "MissingDataFileAnsweredNo") {
        ASSERT_TRUE(write_local("asteroid.dat", "asteroids"));
    }
    for (MessageAnswer a : c.answers) dialogs.answer(a);
    update_now();

    expect_boxes(c.boxes);
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_EQ(count(std::string("#:system0") + log_rotation_script + "#"), 0);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(exit_allowed);
}

// Shared by the incompatible-product case here and by the later test whose controller answers
// nothing useful.
const std::string cannot_use =
    "This firmware version cannot be used to update this mount.\nPlease use another version.";
const std::string proceed_anyway =
    "The control box firmware has a version number\ngreater or equal to this update. Proceed "
    "anyway?";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        RefusalCase{"IncompatibleProduct",
                    "2.14.14",
                    {"2.15.0", "OTHER#2.9.9|\r\n", false},
                    "no",
                    {MessageAnswer::Ok},
                    {cannot_use}},
        RefusalCase{"DowngradeRefused",
                    "2.16.0",
                    {"2.15.0", "KX1#2.9.9|\r\n", false},
                    "no",
                    {MessageAnswer::Ok},
                    {"The firmware installed in the mount cannot be downgraded\nto version 2.15. "
                     "Please use another version."}},
        RefusalCase{"SameVersionAnsweredNo",
                    "2.15.0",
                    {"2.15.0", "KX1#2.9.9|\r\n", false},
                    "no",
                    {MessageAnswer::No},
                    {proceed_anyway}},
        RefusalCase{"DowngradeAllowedButAnsweredNo",
                    "2.16.0",
                    {"2.15.0", "KX1#2.9.9|\r\n", false},
                    "yes#",
                    {MessageAnswer::No},
                    {proceed_anyway}},
        RefusalCase{"MissingPackageFile",
                    "2.14.14",
                    {"2.15.0", "KX1#2.9.9|\r\n", true},
                    "no",
                    {MessageAnswer::Ok},
                    {"Unable to find the new firmware files,\nor some files are missing.\nThe "
                     "update will be aborted."}},
        RefusalCase{"MissingDataFileAnsweredNo",
                    "2.14.14",
                    {},
                    "no",
                    {MessageAnswer::No},
                    {"Unable to find the asteroids file.\nContinue anyway?"}},
        RefusalCase{"FirmwareTooOldForTheLan",
                    "2.1.9",
                    {},
                    "no",
                    {MessageAnswer::Ok},
                    {"The installed firmware version does not support upgrade via LAN "
                     "connection. Retry with the RS232 connection."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Answering Yes to the missing-asteroids question drops that item: its box is unticked at once and
// the asteroid file never travels, while the firmware still does.
TEST_F(UpdateRunTest, AMissingDataFileAnsweredYesIsDroppedAndUnticked) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_lan();
    tick(true, true);
    dialogs.answer(MessageAnswer::Yes);
    dialogs.answer(MessageAnswer::Ok);
    // An exit confirmed later in the run saves the boxes as they are then.
    std::optional<bool> ticked_after_question;
    // The pump hook samples the check box on the first pump after the question box has been
    // recorded, before the completion box adds a second entry.
    const int hook = clock.add_pump_hook([&] {
        if (!ticked_after_question && dialogs.boxes().size() == 1) {
            ticked_after_question = form->CheckBox3->isChecked();
        }
    });
    update_now();
    clock.remove_hook(hook);

    // An empty optional here would mean the hook never ran while exactly one box had been shown.
    EXPECT_EQ(ticked_after_question, std::optional<bool>(false));
    expect_boxes({"Unable to find the asteroids file.\nContinue anyway?", completion_text});
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_FALSE(uploaded("/asteroid.dat"));
    EXPECT_TRUE(uploaded("/belvekem/belvekem.new"));
}

// With both upload commands silenced, the first file transfer fails; the run ends on the red fatal
// text with no dialog, no rename, no reboot and the old program still in place.
TEST_F(UpdateRunTest, AFailedUploadEndsTheRun) {
    write_package();
    sim::ControllerOptions options;
    options.faults.silent_commands = {"DOWNNEF", "DOWNLOAD"};
    start_box("2.14.14", options);
    start_window();
    choose_lan();
    tick(true);
    update_now();

    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Fatal error: unable to download. Please retry.")));
    // No install step may follow a failed upload, so the rename of the new program is never sent.
    EXPECT_EQ(count("#:system0mv -f /belvekem/belvekem.new /belvekem/belvekem#"), 0);
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_EQ(file("/belvekem/belvekem"), old_program);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
}

// A shell that never answers makes the serial run fall back to the console twice: once to install
// the files and once to set the date and reboot.
TEST_F(UpdateRunTest, SilentShellOverSerialFallsBackToTheConsoleTwice) {
    write_package();
    sim::ControllerOptions options;
    options.faults.shell_never_answers = true;
    start_box("2.14.14", options);
    start_window();
    choose_serial(7);
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    // The expected lines below are the whole console transcript in order; the doubled command
    // lines and blank lines are part of what the run types.
    EXPECT_EQ(count("#:TERMINAL#"), 2);
    // The stand-in keeps the typed password out of its transcript.
    const std::vector<std::string> expected_lines = {
        // First fallback: login, each line twice, then a restart of the program.
        "root", "mv -f /belvekem/belvekem.new /belvekem/belvekem", "",
        "mv -f /belvekem/belvekem.new /belvekem/belvekem", "",
        "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5", "",
        "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5", "",
        "chmod a+wx /belvekem/belvekem", "", "chmod a+wx /belvekem/belvekem", "", "init 3",
        // Second fallback: login, date and reboot typed; no installation script.
        "root", "chmod a+wx /belvekem/belvekem", "touch -t 200001010000.00 /belvekem/belvekem",
        "reboot"};
    EXPECT_EQ(box->transcript().lines(), expected_lines);
    // The reboot is typed in the console in this run, so the "#:reboot#" command is never sent.
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    EXPECT_EQ(file("/belvekem/belvekem.md5"), new_program_md5);
    EXPECT_TRUE(status->saw(black, "Communication OK at 115200 bps\n"));
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
}

// A controller that does not come back after the reboot leaves the run polling until it gives up
// with red instructions, while the window stays open and the exit is not allowed.
TEST_F(UpdateRunTest, AControllerThatNeverComesBackEndsWithWhatToDo) {
    write_package();
    sim::ControllerOptions options;
    options.faults.no_return_after_reboot = true;
    start_box("2.14.14", options);
    start_window();
    choose_lan();
    tick(true);
    update_now();

    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), std::make_pair(red, std::string(not_back_after_reboot_text)));
    EXPECT_TRUE(status->saw(black, "Waiting...\n"));
    // The bar reads 100 even though the run ended in failure.
    EXPECT_EQ(form->ProgressBar1->value(), 100);
    EXPECT_FALSE(exit_allowed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(buttons_enabled());
    // 20 s, then 300 polls of at least two seconds each.
    EXPECT_GT(clock.total_advanced_ms(), 620000u);
}

// The hook confirms the exit within 5000 ms after the reboot, while the run is still waiting for
// the controller to come back.
TEST_F(UpdateRunTest, ConfirmingTheExitDuringTheLanWaitQuits) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_lan();
    tick(true);
    // Within the first pauses after the reboot, while the controller restarts.
    const int hook = confirm_exit_after_reboot(5000);
    update_now();
    clock.remove_hook(hook);

    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_TRUE(exit_confirmed_at);
    // exit_confirmed_at holds the tick at which the hook confirmed; the run must end within 100
    // ticks of it.
    EXPECT_LE(clock.tick_count() - *exit_confirmed_at, 100u);
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    // After a confirmed exit both buttons stay disabled, unlike the runs that end normally.
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
}

// The address points at a listener that rejects every connection, so the run tries four times and
// then reports that it cannot connect to the socket.
TEST_F(UpdateRunTest, ALanAddressWithoutControllerGivesUpAfterFourAttempts) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_lan();
    form->Edit1->setText("10.0.9.2");
    std::vector<std::uint32_t> attempts;
    network.listen("10.0.9.2", controller_tcp_port,
                   [&](const std::shared_ptr<platform::testing::FakePeerEnd>&) {
                       // Each rejected connection records the tick it arrived at; the gaps between
                       // them measure the full cost of one attempt.
                       attempts.push_back(clock.tick_count());
                       return false;
                   });
    tick(true);
    update_now();
    const std::uint32_t ended_at = clock.tick_count();

    EXPECT_EQ(attempts.size(), 4U);
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Fatal error: cannot connect to socket\n")));
    EXPECT_TRUE(buttons_enabled());
    // Each attempt, the fourth too, has the link's connect wait (50 passes of
    // 10 ms and a pump) and then 40 pauses of 10 ms, each with a pump.
    constexpr std::uint32_t attempt_ms = 50 * (10 + 1) + 40 * (10 + 1);
    // The run's end tick closes the gap after the fourth attempt, so four attempts give four
    // measured gaps.
    attempts.push_back(ended_at);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], attempt_ms - 5) << "after attempt " << i;
        EXPECT_LE(attempts[i] - attempts[i - 1], attempt_ms + 5) << "after attempt " << i;
    }
}

TEST_F(UpdateRunTest, NoPortSelectedOpensNothing) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial();
    // Index -1 leaves the combo box with no selection.
    form->ComboBox1->setCurrentIndex(-1);
    tick(true);
    update_now();

    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Fatal error: invalid COM port selected\n")));
    EXPECT_TRUE(box->transcript().commands().empty());
    EXPECT_TRUE(buttons_enabled());
}

// What the run sends depends on the firmware it finds.
struct VersionCase {
    const char* name;
    std::string installed;
    // When set, the box is made to start on its backup program before the run begins.
    bool start_on_backup;
    int product_queries;    // "#:GVZ#" and "#:DOWNASK2.15.0#" each
    int location_removals;  // shell "rm -f /location.dat"
    int backup_copies;      // shell "cp" of the program
    int time_reloads;       // "#:reloadti#" after the UTC upload
    const char* protocol;   // how the files travel
    // The status text that opens the run, expected in red for the backup program and in green
    // otherwise.
    const char* first_status;
};

class VersionRulesTest : public UpdateRunTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRulesTest, OverSerial) {
    const VersionCase& c = GetParam();
    write_package();
    start_box(c.installed);
    if (c.start_on_backup) {
        box->files().write("/belvekem/belvekem.md5", "0  /belvekem/belvekem\n");
        box->controller().reboot();
    }
    start_window();
    choose_serial(3);
    // The firmware and UTC items are ticked; the UTC file makes the time reload count observable.
    tick(true, false, false, false, true);
    ASSERT_TRUE(write_local("user_utc.bin", "utc data"));
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(count("#:GVZ#"), c.product_queries);
    EXPECT_EQ(count("#:DOWNASK2.15.0#"), c.product_queries);
    EXPECT_EQ(count("#:GVP#"), 1);
    EXPECT_EQ(count("#:system0rm -f /location.dat#"), c.location_removals);
    EXPECT_EQ(count("#:system0cp /belvekem/belvekem /belvekem/belvekem.backup#"), c.backup_copies);
    EXPECT_EQ(count("#:reloadti#"), c.time_reloads);
    // Every case here expects the "DOWNLOAD" stream over serial, while the LAN reference run on
    // 2.14.14 expects "DOWNNEF".
    EXPECT_TRUE(uploaded("/belvekem/belvekem.new", c.protocol));
    EXPECT_TRUE(uploaded("/user_utc.bin", c.protocol));
    EXPECT_TRUE(status->saw(c.start_on_backup ? red : green, c.first_status));
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

// The cases walk the version thresholds: only 1.4.2 removes the location file, product queries
// appear from 2.13.17, time reloads from 2.13.18, and a running backup program gets no backup
// copy.
INSTANTIATE_TEST_SUITE_P(
    Firmware, VersionRulesTest,
    ::testing::Values(VersionCase{"Old142", "1.4.2", false, 0, 1, 1, 0, "DOWNLOAD",
                                  "Software version 1.4.2 running. Starting update."},
                      VersionCase{"Old143", "1.4.3", false, 0, 0, 1, 0, "DOWNLOAD",
                                  "Software version 1.4.3 running. Starting update."},
                      VersionCase{"Before299", "2.9.8", false, 0, 0, 1, 0, "DOWNLOAD",
                                  "Software version 2.9.8 running. Starting update."},
                      VersionCase{"Before21318", "2.13.17", false, 1, 0, 1, 0, "DOWNLOAD",
                                  "Software version 2.13.17 running. Starting update."},
                      VersionCase{"From21318", "2.13.18", false, 1, 0, 1, 1, "DOWNLOAD",
                                  "Software version 2.13.18 running. Starting update."},
                      VersionCase{"BackupRunning", "2.14.14", true, 1, 0, 0, 1, "DOWNLOAD",
                                  "Backup software running. Starting update."}),
    [](const auto& info) { return std::string(info.param.name); });

// A package of two files with known sizes fixes the progress arithmetic: each upload's share is
// its byte count, and the finishing phase adds one more 1024-byte share.
TEST_F(UpdateRunTest, ProgressSharesFollowTheFileSizes) {
    const std::string first(3000, 'a');
    const std::string second(1000, 'b');
    std::string error;
    // The global write_package takes the package's file list directly, unlike the fixture helper
    // used in the other tests.
    ASSERT_TRUE(::write_package(package_file_name,
                                {{"updateversion.txt", "2.15.0\r\n"},
                                 {"updateauth.txt", "KX1#2.9.9|\r\n"},
                                 {"filelist.txt", "first,/first\r\nsecond,/second\r\n"},
                                 {"first", first},
                                 {"second", second}},
                                package_key(), error))
        << error;
    ASSERT_TRUE(write_local("comet.dat", std::string(1024, 'c')));
    start_box("2.14.14");
    start_window();
    choose_lan();
    tick(true, false, true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(file("/first"), first);
    EXPECT_EQ(file("/second"), second);
    const std::vector<double>& f = progress->fractions;
    // total 3000 + 1000 + 1024 + the finishing 1024 = 6048 bytes.
    const double after_installation = (5024 + 0.2 * 1024) / 6048;
    // 5024 + 409.6 = 5433.6 of 6048, about 0.8984; the fraction reported right after installation
    // must be this one.
    const double wait_start = (5024 + 0.4 * 1024) / 6048;
    // Fractions come from floating-point division, so they are matched within 1e-12 rather than
    // exactly.
    const auto near = [](double value) {
        return [value](double x) { return std::abs(x - value) < 1e-12; };
    };
    const auto at = std::find_if(f.begin(), f.end(), near(after_installation));
    ASSERT_NE(at, f.end());
    ASSERT_NE(at + 1, f.end());
    EXPECT_DOUBLE_EQ(*(at + 1), wait_start);
    // The uploads end on the sum of their shares.
    EXPECT_DOUBLE_EQ(*std::max_element(f.begin(), at), 5024.0 / 6048);
    // 3000/6048 marks the end of the first file and 4000/6048 the end of the second, both reached
    // before installation.
    EXPECT_NE(std::find_if(f.begin(), at, near(3000.0 / 6048)), at);
    EXPECT_NE(std::find_if(f.begin(), at, near(4000.0 / 6048)), at);
    EXPECT_EQ(f.back(), 1.0);
    // The total is kept in 1024-byte units: 6048 / 1024 = 5.90625.
    EXPECT_DOUBLE_EQ(progress->total, 6048.0 / 1024);
}

// The script travels inside a "#:system0...#" command, so its size and md5 pin down its exact
// bytes, and none of '#', ':', CR or LF may appear in it.
TEST_F(UpdateRunTest, TheLogRotationScriptIsSentByteForByte) {
    const std::string script = log_rotation_script;
    EXPECT_EQ(script.size(), 652u);
    EXPECT_EQ(md5_hex(script), "759e40f3d7f4be6d32986a447eebad74");
    EXPECT_EQ(script.find_first_of("#:\r\n"), std::string::npos);
}

TEST_F(UpdateRunTest, TheProgramDateComesFromTheLocalProgramFile) {
    write_package();
    {
        QFile f("belvekem");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Local time; the date is taken to two seconds.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2019, 3, 7), QTime(9, 5, 43)),
                                  QFileDevice::FileModificationTime));
    }
    start_box("2.14.14");
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    // 43 seconds become 42: the sent date keeps an even number of seconds.
    EXPECT_EQ(count("#:system0touch -t 201903070905.42 /belvekem/belvekem#"), 1);
}

// When every identity query goes unanswered, the run has nothing to compare and refuses with the
// incompatible-firmware box before any upload.
TEST_F(UpdateRunTest, AControllerThatAnswersNothingUsefulIsRefused) {
    write_package();
    sim::ControllerOptions options;
    options.faults.silent_commands = {"argv0", "GVN", "GVZ", "GVP", "DOWNASK"};
    start_box("2.14.14", options);
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    // No answer reads as the backup program with version 0.0.0 and no product.
    EXPECT_EQ(count("#:GVZ#"), 0);
    // The product-version query is still sent once, although it gets no answer.
    EXPECT_EQ(count("#:GVP#"), 1);
    expect_boxes(
        {"This firmware version cannot be used to update this mount.\nPlease use "
         "another version."});
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
}

// A reboot in the middle of the first serial upload must end the run with the download error and
// without a reboot command of its own.
TEST_F(UpdateRunTest, AControllerThatRebootsDuringAnUploadEndsTheRun) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(true);
    bool rebooted = false;
    // The flag keeps the hook to one reboot, since the pump hook runs again and again throughout
    // the run.
    const int hook = clock.add_pump_hook([&] {
        if (!rebooted && count("#:DOWNLOAD#") > 0) {
            rebooted = true;
            box->controller().reboot();
        }
    });
    update_now();
    clock.remove_hook(hook);

    ASSERT_TRUE(rebooted);
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Fatal error: unable to download. Please retry.")));
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
}

// An installed 2.15.0 equals the package, so the proceed question is answered Yes before the
// completion box's Ok.
TEST_F(UpdateRunTest, BackStaysDisabledWhileTheRunGoesOn) {
    write_package();
    start_box("2.15.0");
    start_window();
    choose_lan();
    tick(true);
    bool checked = false;
    // The window is activated again when a box closes during the run.
    const int hook = clock.add_pump_hook([&] {
        // Runs once, after "#:GVP#" has been seen, and reactivates the window as a closing box
        // would; both buttons must stay disabled in the middle of the run.
        if (checked || count("#:GVP#") == 0) return;
        checked = true;
        form->FormActivate();
        EXPECT_FALSE(form->Button4->isEnabled());
        EXPECT_FALSE(form->Button1->isEnabled());
    });
    dialogs.answer(MessageAnswer::Yes);
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    clock.remove_hook(hook);

    EXPECT_TRUE(checked);
    EXPECT_TRUE(status->saw(red, "Software version 2.15.0 running."));
    EXPECT_TRUE(status->saw(green, "Starting update."));
    // In a same-version update the test expects no backup copy of the program.
    EXPECT_EQ(count("#:system0cp /belvekem/belvekem /belvekem/belvekem.backup#"), 0);
    EXPECT_TRUE(buttons_enabled());
}

// On 1.4.2 with a silent shell, the location file removal is sent twice as a shell command and is
// also typed twice in the console fallback.
TEST_F(UpdateRunTest, TheFirstFallbackAlsoRemovesTheLocationFileWhenTheShellWouldNot) {
    write_package();
    sim::ControllerOptions options;
    options.faults.shell_never_answers = true;
    start_box("1.4.2", options);
    start_window();
    choose_serial(3);
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(count("#:system0rm -f /location.dat#"), 2);
    const std::vector<std::string> lines = box->transcript().lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "rm -f /location.dat"), 2);
    const auto init = std::find(lines.begin(), lines.end(), "init 3");
    ASSERT_NE(init, lines.end());
    ASSERT_GE(init - lines.begin(), 2);
    // The typed removal sits two lines before "init 3", with a blank line between them.
    EXPECT_EQ(*(init - 2), "rm -f /location.dat");
}

// Only the satellites item is ticked, and the run goes over the LAN.
TEST_F(UpdateRunTest, DataOnlyLanRunNeedsNoSpeedSearch) {
    write_package();
    // Without the firmware item an up-to-date box is not asked about.
    start_box("2.15.0");
    start_window();
    choose_lan();
    tick(false, false, false, true);
    ASSERT_TRUE(write_local("satell.txt", "ISS (ZARYA)\r\n"));
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    EXPECT_EQ(file("/satell.txt"), "ISS (ZARYA)\r\n");
    EXPECT_EQ(count("#:reboot#"), 0);
    // A LAN run sends nothing on the serial channel, so it needs no speed search.
    EXPECT_TRUE(box->transcript().commands(Channel::Serial).empty());
    EXPECT_TRUE(status->saw(red, "Software version 2.15.0 running."));
    EXPECT_TRUE(status->saw(green, "Starting update."));
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
}

}  // namespace
