#pragma once
// One direction of a serial line at its byte rate. A start-stop frame is ten
// bits, so within one transfer byte n may pass at start + n x 10 / bps
// seconds. Counting from the transfer's start rather than from the last step
// loses no fraction of a byte to rounding and no time to late steps; a
// transfer starts when bytes wait and the line is free, so a quiet line banks
// no burst.

#include <cstddef>
#include <cstdint>

namespace sim {

class LinePace {
  public:
    // Bytes that may pass now (nanoseconds on a steady clock) at bps, beyond
    // those already passed.
    std::size_t allowance(std::int64_t now_ns, std::uint32_t bps);
    // n of the allowed bytes passed; drained: none are left waiting, so the
    // transfer ends with them.
    void passed(std::size_t n, bool drained);

  private:
    std::int64_t start_ns_ = 0;
    std::uint64_t passed_ = 0;
    std::uint32_t bps_ = 0;
    bool idle_ = true;

    // When the line is done with what has passed since the start.
    std::int64_t free_at() const;
};

}  // namespace sim
