/*
 * Each ending returns the update_ending the window acts on, after showing its message and closing
 * the link; the completion and backup endings also set exit_allowed, so the window closes without
 * asking.
 */
#include "update/run_endings.h"

#include "platform/dialogs.h"
#include "update/exit_allowed.h"
#include "update/run_waits.h"

const char* const update_completed_text =
    "The update has been completed.\nYou can begin to use your updated mount.";
const char* const update_completed_caption = "Update completed";
const char* const not_back_after_reboot_text =
    "Transfer completed, but the control box did not answer after the reboot.\nPlease switch "
    "it off and on, then run the update again.\n";

namespace {

constexpr const char* backup_running_text =
    "Transfer unsuccessful, running the backup software. Please retry.";

}  // namespace

update_ending run_endings::fail() {
    link_.close_if_open();
    return update_ending::failure;
}

update_ending run_endings::fail(const std::string& text) {
    say(status_, color_red, text);
    return fail();
}

update_ending run_endings::fail_with_box(const std::string& text) {
    platform::message_box(text, "Error", platform::MessageButtons::Ok);
    return fail();
}

update_ending run_endings::quit() {
    link_.close();
    return update_ending::quit;
}

update_ending run_endings::complete() {
    if (run_wait::exit_confirmed()) return quit();
    platform::message_box(update_completed_text, update_completed_caption,
                          platform::MessageButtons::Ok);
    link_.close();
    // run_wait::exit_confirmed reads exit_allowed, so from here on it reports true and any later
    // wait of the run stops at once.
    exit_allowed = true;
    return update_ending::completion;
}

update_ending run_endings::accomplished() {
    say(status_, color_green, "Transfer successfully accomplished.\n");
    return complete();
}

update_ending run_endings::backup() {
    // The red status line is written even after a confirmed exit; only the box is skipped. The
    // status copy gets a newline, the box text none.
    say(status_, color_red, std::string(backup_running_text) + "\n");
    if (run_wait::exit_confirmed()) return quit();
    platform::message_box(backup_running_text, "Error", platform::MessageButtons::Ok);
    link_.close();
    exit_allowed = true;
    return update_ending::backup;
}

update_ending run_endings::not_back_after_reboot() {
    // The text already ends in a newline, like the other status messages; fail then closes an open
    // link.
    return fail(not_back_after_reboot_text);
}
