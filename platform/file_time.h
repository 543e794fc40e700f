#pragma once
// Conversions between 64-bit file times (100 ns intervals since
// 1601-01-01 00:00 UTC) and Unix milliseconds.

#include <cstdint>

namespace platform {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t file_time_unix_epoch = 116444736000000000ULL;

inline std::uint64_t file_time_from_unix_ms(std::int64_t unix_ms) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(file_time_unix_epoch) +
                                      unix_ms * 10000);
}

inline std::int64_t unix_ms_from_file_time(std::uint64_t file_time) {
    return (static_cast<std::int64_t>(file_time) -
            static_cast<std::int64_t>(file_time_unix_epoch)) /
           10000;
}

}  // namespace platform
