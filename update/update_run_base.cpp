/*
 * Holds the steps both update runs share and the table of data files. start aims the link.
 * choose_files_to_send reads the install list, checks the ticked data files, filters the firmware
 * list and sets the progress total. The two send loops then use those results one file at a time.
 * The check fills data_sizes_ and data_ticked_, which the total and the data loop read, so it must
 * run before them.
 */
#include "update/update_run_base.h"

#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "link/local_files.h"
#include "platform/dialogs.h"
#include "timedata/utc_bin.h"
#include "update/file_selection.h"

// Indexed by data_item, so the entries follow asteroids, comets, satellites and UTC in that order.
const std::array<data_item_files, data_item_count> data_items = {{
    {asteroid_file_name, "/asteroid.dat", "Unable to find the asteroids file.\nContinue anyway?",
     "updating asteroids..."},
    {comet_file_name, "/comet.dat", "Unable to find the comets file.\nContinue anyway?",
     "updating comets..."},
    {satellites_file_name, "/satell.txt", "Unable to find the satellites file.\nContinue anyway?",
     "updating satellites..."},
    {user_utc_file_name, "/user_utc.bin",
     "Unable to find the UTC / Earth rotation file.\nContinue anyway?",
     "updating UTC / Earth rotation..."},
}};

const char* const download_error_text = "Fatal error: unable to download. Please retry.";
const char* const finalize_error_text = "Fatal error: unable to finalize transfer. Please retry.";

// data_ticked_ starts as a copy of the window's boxes; the run unticks its copy, and outcome hands
// it back.
update_run_base::update_run_base(const update_choices& choices, SocketProvider& sockets,
                                 TextReceiver& status, ProgressUpdate& progress)
    : choices_(choices),
      status_(status),
      link_(sockets, status),
      progress_(progress),
      endings_(link_, status),
      data_ticked_(choices.data_ticked) {}

update_outcome update_run_base::outcome(update_ending ending) {
    return {ending, data_ticked_};
}

phase_result update_run_base::start(const std::string& starting_text) {
    status_.Clear();
    status_.SetText(starting_text);
    if (!link_.aim(choices_)) return endings_.fail("Fatal error: invalid COM port selected\n");
    return go_on;
}

phase_result update_run_base::choose_files_to_send(const std::string& installed_version_text,
                                                   const std::string& product_tag,
                                                   bool any_version) {
    progress_.reset();
    bool all_present = true;
    if (choices_.firmware) {
        // Without firmware the list stays empty and all_present stays true, so only the data files
        // are checked.
        firmware_files_ = read_install_file_list("filelist.txt", &all_present);
    }
    if (!check_files_to_send(all_present)) return endings_.fail();

    say(color_black, "Checking files");
    firmware_files_ =
        select_files_to_install(installed_version_text, product_tag, firmware_files_, any_version);

    // Example: firmware files of 1000 and 500 bytes and data sizes 200, 0, 0 and 300 give
    // finishing_share_bytes + 2000; unticked or skipped items count 0.
    std::int64_t total_bytes = finishing_share_bytes;
    for (const install_files& file : firmware_files_) total_bytes += file.size;
    for (std::int32_t size : data_sizes_) total_bytes += size;
    progress_.set_total_bytes(total_bytes);
    return go_on;
}

// Reads the size of each ticked data file (0 for the others). False when the
// package is incomplete or a missing file is answered "No"; a missing one
// answered "Yes" counts 0 bytes and is unticked at once.
bool update_run_base::check_files_to_send(bool all_present) {
    // Sizes are read before the package check; a -1 marks a ticked file that is missing.
    for (int i = 0; i < data_item_count; ++i) {
        data_sizes_[i] = data_ticked_[i] ? get_local_file_size(data_items[i].local_file) : 0;
    }
    if (!all_present) {
        platform::message_box(
            "Unable to find the new firmware files,\nor some files are missing.\nThe update "
            "will be aborted.",
            "Error", platform::MessageButtons::Ok);
        return false;
    }
    for (int i = 0; i < data_item_count; ++i) {
        if (data_sizes_[i] != -1) continue;
        if (platform::message_box(data_items[i].missing_question, "Error",
                                  platform::MessageButtons::YesNo) !=
            platform::MessageAnswer::Yes) {
            return false;
        }
        // The answered item is zeroed and unticked here and in the window, so the data loop skips
        // it and its bytes stay out of the total.
        data_sizes_[i] = 0;
        data_ticked_[i] = false;
        if (choices_.untick_data_item) choices_.untick_data_item(i);
    }
    return true;
}

phase_result update_run_base::send_firmware_files(
    const std::function<bool(const install_files&)>& upload) {
    say(color_blue, "updating firmware...");
    for (const install_files& file : firmware_files_) {
        // Each file's share is set before its upload, and the base moves on only after the upload
        // succeeds, so a failure ends the run partway through a share.
        progress_.set_step_bytes(file.size);
        if (!upload(file)) return endings_.fail(download_error_text);
        progress_.advance_base();
    }
    return go_on;
}

phase_result update_run_base::send_ticked_data_files(const std::function<bool(int item)>& upload) {
    for (int i = 0; i < data_item_count; ++i) {
        if (!data_ticked_[i]) continue;
        progress_.set_step_bytes(data_sizes_[i]);
        say(color_blue, data_items[i].step_title);
        if (!upload(i)) return endings_.fail(download_error_text);
        progress_.advance_base();
    }
    return go_on;
}
