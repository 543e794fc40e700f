/*
 * Keeps the user's answer on a damaged catalogue file, tied to the file's size and last write
 * time, and reports saves that fail.
 */
#include "catalogues/catalogue_file_keeping.h"

#include "platform/dialogs.h"
#include "platform/file_info.h"

bool DamagedFileConsent::go_on(const std::string& file, const char* what, std::size_t count) {
    const Stamp now{platform::file_size(file), platform::file_last_write_time(file)};
    // The same size and write time as at the last answer count as the same file; a change to
    // either asks again.
    if (answer_ && answer_->file == now) return answer_->go_on;
    const std::string question = file + " cannot be read whole; " + what +
                                 " read from it: " + std::to_string(count) +
                                 ".\nYes: go on with these; the next change overwrites the file."
                                 "\nNo: leave the file as it is and close the window.";
    const bool yes = platform::message_box(question, "Warning", platform::MessageButtons::YesNo) ==
                     platform::MessageAnswer::Yes;
    // A No is kept as well, so later checks on the unchanged file return it without asking.
    answer_ = Answer{now, yes};
    return yes;
}

void DamagedFileConsent::forget() {
    answer_.reset();
}

void say_save_failed(const std::string& file) {
    platform::message_box("Can't save " + file + ": the file keeps its former content.", "Error",
                          platform::MessageButtons::Ok);
}
