#pragma once
// The progress bar of an update run: the size of the whole run, the share of
// the current step, the base that the finished steps make up, and what the
// bar shows. The uploads report within the current step on the same sink.

#include <cstdint>

#include "link/sinks.h"

// The share of the steps after the last upload in a run's progress total.
inline constexpr std::int32_t finishing_share_bytes = 1024;
// How much of the finishing share the bar shows once the programs are installed.
inline constexpr double installed_fraction = 0.2;

class run_progress {
  public:
    explicit run_progress(ProgressUpdate& gauge) : gauge_(gauge) {}

    // The sink itself, handed to the uploads.
    ProgressUpdate& gauge() { return gauge_; }

    // Base, step and the shown fraction back to 0.
    void reset();
    // The size of the whole run; the bar counts it in KiB.
    void set_total_bytes(std::int64_t bytes);
    // The current step covers bytes of the run.
    void set_step_bytes(std::int64_t bytes);
    // Adds the current step to the base, at most the whole bar.
    void advance_base();

    // Shows fraction of the whole run, limited to 0..1.
    void show(double fraction);
    // Shows the base and fraction_of_step of the current step.
    void show_within_step(double fraction_of_step);
    // A fresh scale on which the whole bar is one step from 0, for a wait.
    void start_new_scale();
    // Shows the time passed since start against the time that fills the bar.
    void show_time(std::uint32_t start, double full_bar_ms);

  private:
    ProgressUpdate& gauge_;
    std::int64_t total_bytes_ = 0;
};
