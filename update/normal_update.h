#pragma once
// The normal update run behind "Update Now": connect over RS-232 or the LAN,
// identify the controller program and its firmware, check the package
// against it, send the firmware files whose md5 differs and the ticked data
// files, install, reboot and wait until the controller program answers again.
// The window reads its controls into update_choices, calls the run, and
// applies the outcome (the unticked data boxes, the buttons, closing).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/sinks.h"
#include "platform/client_socket.h"

// The data items, always in this order.
enum data_item { asteroids_item, comets_item, satellites_item, utc_item, data_item_count };

struct data_item_files {
    const char* local_file;
    const char* controller_path;
    const char* missing_question;
    const char* step_title;
};
extern const std::array<data_item_files, data_item_count> data_items;

// What the run reads from the main window.
struct update_choices {
    bool rs232 = true;
    // The COM port box's selected item; nothing when none is selected.
    std::optional<std::string> port;
    // The speed box's item index.
    int speed_index = -1;
    // The address box's text.
    std::string address;
    bool firmware = true;
    std::array<bool, data_item_count> data_ticked{};
    // Unticks a data item's box as soon as its missing file is answered "Yes",
    // so that settings saved by an exit during the run no longer hold it.
    std::function<void(int item)> untick_data_item;
};

enum class update_ending {
    failure,     // message shown; buttons enabled again
    quit,        // the user confirmed the exit; the window closes
    completion,  // completion box shown; the window closes
    backup,      // the controller came back on its backup program; the window closes
    silent,      // the controller never came back; buttons enabled again
};

struct update_outcome {
    update_ending ending = update_ending::failure;
    // The data boxes as the run leaves them: a missing file answered "Yes" unticks its box.
    std::array<bool, data_item_count> data_ticked{};
};

// The one line sent to the controller's shell in every run: it makes the
// controller rotate its logs daily instead of weekly (and, on one kernel,
// at every start).
extern const char* const log_rotation_script;

// Texts that more than one update run shows.
extern const char* const download_error_text;
extern const char* const update_completed_text;
extern const char* const update_completed_caption;

// The package check and the missing-data-file questions that a run makes
// before it sends anything. Reads the size of each ticked data file into
// data_sizes (0 for the others); a missing one answered "Yes" counts 0 bytes
// and is unticked in ticked and through choices.untick_data_item. False when
// the run ends here: the package is incomplete or a question was answered "No".
bool check_files_to_send(bool all_present, const update_choices& choices,
                         std::array<bool, data_item_count>& ticked,
                         std::array<std::int32_t, data_item_count>& data_sizes);

// Runs the whole update over the link, reporting through status and
// progress; command_socket is the socket handed to every LAN open.
update_outcome run_normal_update(const update_choices& choices,
                                 platform::ClientSocket* command_socket, TextReceiver& status,
                                 ProgressUpdate& progress);
