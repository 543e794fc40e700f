#pragma once
// The stand-in's sense of time: the platform clock's milliseconds, which the
// tests replace with the fake clock.

#include <cstdint>

#include "platform/clock.h"

namespace sim {

inline std::uint32_t now() {
    return platform::tick_count();
}

// Whether the moment at has come by now, across the clock's wrap-around.
inline bool due(std::uint32_t now, std::uint32_t at) {
    return static_cast<std::int32_t>(now - at) >= 0;
}

}  // namespace sim
