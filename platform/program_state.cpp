#include "platform/program_state.h"

#include <utility>
#include <vector>

namespace platform {
namespace {

// Built on first use: units register while the program's variables are
// initialised, in an order the language leaves open.
std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> all;
    return all;
}

}  // namespace

void register_state_reset(std::function<void()> reset) {
    resets().push_back(std::move(reset));
}

void reset_program_state() {
    for (const auto& reset : resets()) reset();
}

}  // namespace platform
