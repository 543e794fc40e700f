#pragma once
// What the window benchmarks share: the steps of a user's session timed on a
// catalogue of two sizes, printed with the ratio of the two times, which
// stays near the ratio of the sizes for a step that grows as the catalogue
// does; and a responder that answers every question of the window Yes. Each
// session runs a few times and the shortest time of each step counts, so
// that a busy machine disturbs the figures less.

#include <malloc.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "platform/dialogs.h"

inline constexpr int session_runs = 3;

// Freed memory stays with the process for the next run. Otherwise glibc
// returns every block above its mapping limit (32 MB at most) to the system
// at once, and only the larger catalogue's table pays fresh pages at every
// run: the figures would compare page faults, not the work of a step.
inline void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

struct StepTimes {
    std::string step;
    std::array<double, 2> seconds{1e9, 1e9};
};

// Times the next step of a session at size index i (0 the smaller catalogue,
// 1 the larger), keeping the shortest of the runs.
template <typename Step>
void time_step(std::vector<StepTimes>& steps, std::size_t& next, int i, const char* name,
               Step step) {
    if (next == steps.size()) steps.push_back({name});
    const auto start = std::chrono::steady_clock::now();
    step();
    double& shortest = steps[next++].seconds[static_cast<std::size_t>(i)];
    shortest = std::min(shortest, seconds_since(start));
}

inline void print_two_sizes(const char* what, std::size_t small, std::size_t large,
                            const std::vector<StepTimes>& steps) {
    std::printf("%s: %zu and %zu records (ratio %.1f)\n", what, small, large,
                static_cast<double>(large) / static_cast<double>(small));
    std::printf("  %-28s %10s %10s %7s\n", "step", "small (s)", "large (s)", "ratio");
    for (const StepTimes& s : steps) {
        std::printf("  %-28s %10.4f %10.4f %7.2f\n", s.step.c_str(), s.seconds[0], s.seconds[1],
                    s.seconds[0] > 0 ? s.seconds[1] / s.seconds[0] : 0.0);
    }
    std::printf("  peak memory of the process: %ld KiB\n", peak_memory_kib());
}

class AnswerYes final : public platform::Dialogs {
  public:
    platform::MessageAnswer message_box(const std::string&, const std::string&,
                                        platform::MessageButtons) override {
        return platform::MessageAnswer::Yes;
    }
    std::optional<std::string> open_file(const platform::OpenFileRequest&) override { return {}; }
};
