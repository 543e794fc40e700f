#include "line_pace.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::int64_t bits_per_byte = 10;
constexpr std::int64_t ns_per_s = 1000000000;

// Whole bytes the line carries in elapsed nanoseconds, rounded down. Seconds
// and the rest are taken apart so that a long transfer cannot overflow.
std::uint64_t bytes_in(std::int64_t elapsed_ns, std::uint32_t bps) {
    const std::int64_t bits = elapsed_ns / ns_per_s * bps + elapsed_ns % ns_per_s * bps / ns_per_s;
    return static_cast<std::uint64_t>(bits / bits_per_byte);
}

// Nanoseconds the line takes for n bytes, rounded up.
std::int64_t time_for(std::uint64_t n, std::uint32_t bps) {
    const auto bits = static_cast<std::int64_t>(n) * bits_per_byte;
    return bits / bps * ns_per_s + (bits % bps * ns_per_s + bps - 1) / bps;
}

}  // namespace

std::int64_t LinePace::free_at() const {
    return bps_ == 0 ? start_ns_ : start_ns_ + time_for(passed_, bps_);
}

std::size_t LinePace::allowance(std::int64_t now_ns, std::uint32_t bps) {
    if (bps == 0) return 0;
    if (idle_ || bps != bps_) {
        // A new transfer starts once the last frame, at whatever speed, is out.
        start_ns_ = std::max(now_ns, free_at());
        passed_ = 0;
        bps_ = bps;
        idle_ = false;
    }
    if (now_ns < start_ns_) return 0;
    // Byte n may pass at start + n x 10 / bps: byte 0 at once.
    const std::uint64_t due = bytes_in(now_ns - start_ns_, bps) + 1;
    return static_cast<std::size_t>(due - std::min(due, passed_));
}

void LinePace::passed(std::size_t n, bool drained) {
    passed_ += n;
    idle_ = drained;
}

}  // namespace sim
