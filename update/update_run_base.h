#pragma once
// What both update runs are made of: the choices they read, the
// conversation with the controller, the status line and the progress bar,
// the endings, and the steps that both take the same way (the start, the
// choice of files and the two upload loops). Each run derives from it and
// lists its own phases where it starts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/Comutil.h"
#include "link/sinks.h"
#include "update/controller_conversation.h"
#include "update/install_list.h"
#include "update/run_endings.h"
#include "update/run_progress.h"
#include "update/update_run.h"

struct data_item_files {
    const char* local_file;
    const char* controller_path;
    const char* missing_question;
    const char* step_title;
};
extern const std::array<data_item_files, data_item_count> data_items;

class update_run_base {
  public:
    // The outcome for the window once the phases have ended the run.
    update_outcome outcome(update_ending ending);

  protected:
    update_run_base(const update_choices& choices, SocketProvider& sockets, TextReceiver& status,
                    ProgressUpdate& progress);

    // Clears the status line, shows starting_text and aims the link at the
    // chosen port or address.
    phase_result start(const std::string& starting_text);

    // The package's install list and the ticked data files: the package
    // check and the missing-file questions, then the firmware files whose
    // md5 on the controller differs, and the progress total. The md5 sums
    // are asked for by the installed version's means, or through the shell
    // with any_version.
    phase_result choose_files_to_send(const std::string& installed_version_text,
                                      const std::string& product_tag, bool any_version);

    // Uploads each chosen firmware file in its share of the bar.
    phase_result send_firmware_files(const std::function<bool(const install_files&)>& upload);
    // Uploads each ticked data file in its share of the bar; upload takes
    // the data item.
    phase_result send_ticked_data_files(const std::function<bool(int item)>& upload);

    void say(TColor color, const std::string& text) { ::say(status_, color, text); }

    const update_choices& choices_;
    TextReceiver& status_;
    controller_conversation link_;
    run_progress progress_;
    run_endings endings_;
    // The data boxes as the run leaves them.
    std::array<bool, data_item_count> data_ticked_;
    // What the run sends, chosen before the first upload.
    std::vector<install_files> firmware_files_;
    std::array<std::int32_t, data_item_count> data_sizes_{};

  private:
    bool check_files_to_send(bool all_present);
};
