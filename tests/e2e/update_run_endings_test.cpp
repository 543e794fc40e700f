// How whole update runs end when the controller or the line fails after the
// uploads: a program move that is never answered over the LAN, a controller
// that comes back on its backup program, an exit confirmed during the wait
// after the reboot, and a serial adapter that is gone during that wait. All in
// virtual time against the stand-in on the platform fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "update_run_fixture.h"

namespace {

using namespace update_run;

const std::string backup_box_text =
    "Transfer unsuccessful, running the backup software. Please retry.";

// Records whether the main window was still shown when each box came, and
// answers through the scripted dialogs.
class WindowAtBox final : public platform::Dialogs {
  public:
    WindowAtBox(ScriptedDialogs& script, const TForm1*& form)
        : script_(script), form_(form), previous_(&platform::dialogs()) {
        platform::set_dialogs(this);
    }
    ~WindowAtBox() override { platform::set_dialogs(previous_); }
    MessageAnswer message_box(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override {
        window_shown.push_back(form_ != nullptr && form_->isVisible());
        return script_.message_box(text, caption, buttons);
    }
    std::optional<std::string> open_file(const platform::OpenFileRequest& request) override {
        return script_.open_file(request);
    }
    std::vector<bool> window_shown;

  private:
    ScriptedDialogs& script_;
    const TForm1*& form_;
    platform::Dialogs* previous_;
};

class UpdateRunEndingsTest : public UpdateRunTest {
  protected:
    // Virtual time at which the controller was told to reboot.
    int note_reboot_time(std::uint32_t& at) {
        return clock.add_pump_hook([this, &at] {
            if (at == 0 && count("#:reboot#") > 0) at = clock.tick_count();
        });
    }
};

TEST_F(UpdateRunEndingsTest, AnUnansweredProgramMoveOverTheLanEndsWithoutReboot) {
    write_package();
    sim::ControllerOptions options;
    options.faults.shell_never_answers = true;
    start_box("2.14.14", options);
    start_window();
    choose_lan();
    tick(true, false, true);
    ASSERT_TRUE(write_local("comet.dat", "comets"));
    update_now();

    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(),
              std::make_pair(red, std::string("Fatal error: unable to finalize transfer. Please "
                                              "retry.")));
    // Both tries went out, and nothing after them: no md5 move, no data
    // file, no installation, no reboot into the old program.
    EXPECT_EQ(count("#:system0mv -f /belvekem/belvekem.new /belvekem/belvekem#"), 2);
    EXPECT_EQ(count("#:system0mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5#"), 0);
    EXPECT_EQ(count("#:TERMINAL#"), 0);
    EXPECT_FALSE(uploaded("/comet.dat"));
    EXPECT_EQ(count("#:system0/root/installssh#"), 0);
    EXPECT_EQ(count("#:reboot#") + count("#:reboot##:reboot##:reboot#"), 0);
    EXPECT_TRUE(uploaded("/belvekem/belvekem.new"));
    EXPECT_EQ(file("/belvekem/belvekem"), old_program);
    EXPECT_FALSE(status->saw(black, "Update completed. Rebooting...\n"));
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(exit_allowed);
}

class BackupReturnTest : public UpdateRunEndingsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupReturnTest, TheBackupProgramIsShownInABoxBeforeTheWindowCloses) {
    const bool lan = GetParam();
    write_package();
    sim::ControllerOptions options;
    options.faults.return_into_backup = true;
    start_box("2.14.14", options);
    start_window();
    const TForm1* shown_form = form.get();
    WindowAtBox watch(dialogs, shown_form);
    if (lan) {
        choose_lan();
    } else {
        choose_serial(7);
    }
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({backup_box_text});
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(watch.window_shown, std::vector<bool>{true});
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), std::make_pair(red, backup_box_text + "\n"));
    EXPECT_GE(count("#:reboot#"), 1);
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(buttons_enabled());
}

INSTANTIATE_TEST_SUITE_P(BothLinkKinds, BackupReturnTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Lan" : "Serial"; });

TEST_F(UpdateRunEndingsTest, AConfirmedExitEndsTheSerialWaitAndLetsGoOfThePort) {
    write_package();
    sim::ControllerOptions options;
    options.faults.no_return_after_reboot = true;
    start_box("2.14.14", options);
    start_window();
    choose_serial(7);
    tick(true);
    std::uint32_t rebooted_at = 0;
    const int reboot_hook = note_reboot_time(rebooted_at);
    // After the pause that follows the reboot command: within the first poll.
    const int exit_hook = confirm_exit_after_reboot(1000);
    update_now();
    clock.remove_hook(exit_hook);
    clock.remove_hook(reboot_hook);

    EXPECT_TRUE(dialogs.boxes().empty());
    // The poll under way when the user confirmed is the last one.
    EXPECT_EQ(std::count(status->shown.begin(), status->shown.end(),
                         std::make_pair(black, std::string("Waiting...\n"))),
              1);
    ASSERT_GT(rebooted_at, 0u);
    EXPECT_LT(clock.tick_count() - rebooted_at, 10000u);
    EXPECT_FALSE(serial.line(device).held);
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
}

// The adapter is gone while the controller reboots: the port does not open
// after the reboot. Each poll tries it again, and every try on the closed port
// waits as a silent port would while the window is serviced.
class LostAdapterTest : public UpdateRunEndingsTest {
  protected:
    // Takes the port away once the reboot was sent; gives it back after back_ms
    // (never with 0). Also records the longest stretch without a pump.
    void lose_adapter_at_reboot(std::uint32_t back_ms) {
        hooks.push_back(clock.add_time_hook([this, back_ms] {
            if (lost_at == 0 && count("#:reboot#") > 0) {
                lost_at = clock.tick_count();
                serial.line(device).held_elsewhere = true;
            }
            if (lost_at != 0 && back_ms != 0 && clock.tick_count() - lost_at == back_ms) {
                serial.line(device).held_elsewhere = false;
                back_at = clock.tick_count();
            }
        }));
        hooks.push_back(clock.add_pump_hook([this] {
            if (lost_at == 0 || back_at != 0) return;
            // From the first service after the reboot: the pauses before it
            // are the run's own.
            if (last_pump != 0) longest_gap = std::max(longest_gap, clock.tick_count() - last_pump);
            last_pump = clock.tick_count();
        }));
    }
    void TearDown() override {
        for (int id : hooks) clock.remove_hook(id);
        UpdateRunEndingsTest::TearDown();
    }
    std::vector<int> hooks;
    std::uint32_t lost_at = 0;
    std::uint32_t back_at = 0;
    std::uint32_t last_pump = 0;
    std::uint32_t longest_gap = 0;
};

TEST_F(LostAdapterTest, APortBackDuringTheWaitIsReopenedAndTheRunCompletes) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(true);
    lose_adapter_at_reboot(60000);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({completion_text});
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
    ASSERT_GT(back_at, 0u);
    EXPECT_LE(longest_gap, platform::service_ms);
    // Nothing is written to the closed port; a poll waits out only its
    // reply, as on a silent port: 5000 ms and up to one 2000 ms port time-out.
    const auto polls_while_lost = std::count(status->shown.begin(), status->shown.end(),
                                             std::make_pair(black, std::string("Waiting...\n")));
    EXPECT_GE(polls_while_lost, 60000 / 7000);
    EXPECT_LE(polls_while_lost, 60000 / 5000 + 1);
    // What reached the controller after the reboot is the usual question.
    EXPECT_GE(count("#:argv0#"), 2);
    EXPECT_FALSE(serial.line(device).held);
}

TEST_F(LostAdapterTest, APortThatNeverComesBackEndsAfterThePollsOwnWaits) {
    write_package();
    start_box("2.14.14");
    start_window();
    choose_serial(7);
    tick(true);
    lose_adapter_at_reboot(0);
    update_now();

    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(std::count(status->shown.begin(), status->shown.end(),
                         std::make_pair(black, std::string("Waiting...\n"))),
              300);
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), std::make_pair(red, std::string(not_back_after_reboot_text)));
    EXPECT_LE(longest_gap, platform::service_ms);
    // 300 polls that each wait out their reply, as on a silent port: 25 to
    // 35 minutes. Neither a spin through failing tries nor a write that
    // waits on the closed port as well.
    EXPECT_GE(clock.tick_count() - lost_at, 300u * 5000u);
    EXPECT_LE(clock.tick_count() - lost_at, 300u * 7000u);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(exit_allowed);
}

}  // namespace
