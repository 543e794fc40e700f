#pragma once
// What the main window and the two update runs share: the choices a run
// reads from the window, how a run ends, what the window applies afterwards,
// and how a run goes from one phase to the next.

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "link/sinks.h"

// The data items, always in this order.
enum data_item { asteroids_item, comets_item, satellites_item, utc_item, data_item_count };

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
};

struct update_outcome {
    update_ending ending = update_ending::failure;
    // The data boxes as the run leaves them: a missing file answered "Yes" unticks its box.
    std::array<bool, data_item_count> data_ticked{};
};

// How the run goes on after a phase: with the next phase, or not at all
// because the phase has ended it.
class phase_result {
  public:
    // The run goes on.
    constexpr phase_result() = default;
    // The phase has ended the run.
    constexpr phase_result(update_ending ending) : ending_(ending) {}

    bool ended() const { return ending_.has_value(); }
    update_ending ending() const { return ending_.value(); }

  private:
    std::optional<update_ending> ending_;
};

inline constexpr phase_result go_on;

template <class Run>
using run_phase = phase_result (Run::*)();

// Runs the phases of run in order until one of them ends it; the last one
// always does.
template <class Run>
update_ending go_through(Run& run, std::type_identity_t<std::span<const run_phase<Run>>> phases) {
    phase_result result;
    for (const run_phase<Run> next : phases) {
        result = (run.*next)();
        if (result.ended()) break;
    }
    return result.ending();
}

// Shows text on the status line in color, in place of the last text.
inline void say(TextReceiver& status, TColor color, const std::string& text) {
    status.SetColor(color);
    status.SetText(text);
}

// Texts that both update runs show.
extern const char* const download_error_text;
extern const char* const finalize_error_text;
