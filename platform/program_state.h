#pragma once
// The program-wide variables that the program changes as it runs. Each unit
// that defines some keeps their start values here, right after the
// definitions, so that reset_program_state() puts back everything a program
// links in as it was when the program started. The program itself never
// resets: its state lives as long as it does; every test starts from it.

#include <functional>
#include <tuple>

namespace platform {

// Adds reset to those that reset_program_state() calls.
void register_state_reset(std::function<void()> reset);

// Gives every registered variable back its start value.
void reset_program_state();

// Defined after the variables it names, in their unit, so that it copies the
// values their initialisers gave them:
//   const platform::StartValues start_values(first_variable, second_variable);
template <typename... T>
class StartValues {
  public:
    explicit StartValues(T&... variables) {
        register_state_reset([&variables..., start = std::tuple<T...>(variables...)] {
            std::tie(variables...) = start;
        });
    }
};

}  // namespace platform
