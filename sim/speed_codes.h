#pragma once
// The codes of "#:SB%d#" and the line speeds they select.

#include <cstdint>

namespace sim {

// The speed in bps that code selects; 0 for a code that selects none.
std::uint32_t speed_of_code(int code);

}  // namespace sim
