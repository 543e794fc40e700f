/*
 * Keeps the bar's position as fractions of the whole run: the base grows by the step as steps
 * finish, and every shown fraction also reaches the sink as KiB out of the total.
 */
#include "update/run_progress.h"

#include <algorithm>

#include "update/run_waits.h"

void run_progress::reset() {
    gauge_.base = 0.0;
    gauge_.current = 0.0;
    gauge_.step = 0.0;
}

void run_progress::set_total_bytes(std::int64_t bytes) {
    total_bytes_ = bytes;
    gauge_.total = static_cast<double>(bytes) / 1024.0;
}

void run_progress::set_step_bytes(std::int64_t bytes) {
    // Needs set_total_bytes first; for example 1024 bytes of a 102400-byte run make a step of
    // 0.01.
    gauge_.step = static_cast<double>(bytes) / static_cast<double>(total_bytes_);
}

void run_progress::advance_base() {
    gauge_.base = std::min(gauge_.base + gauge_.step, 1.0);
}

void run_progress::show(double fraction) {
    gauge_.current = std::clamp(fraction, 0.0, 1.0);
    gauge_.Update(gauge_.current, gauge_.total * gauge_.current, gauge_.total);
}

void run_progress::show_within_step(double fraction_of_step) {
    show(gauge_.base + fraction_of_step * gauge_.step);
}

void run_progress::start_new_scale() {
    gauge_.base = 0.0;
    gauge_.current = 0.0;
    gauge_.step = 1.0;
}

void run_progress::show_time(std::uint32_t start, double full_bar_ms) {
    // A wait of 60000 ms against a full bar of 120000 ms shows 0.5; beyond the full time the bar
    // stays full.
    show(static_cast<double>(run_wait::ms_since(start)) / full_bar_ms);
}
