#pragma once
// The "no value" of the catalogues' and the fixed-column parser's floating-point
// fields: the NaN whose 64 bits are 0x7FFFFFFFFFFFFFFF. The controller reads
// exactly these bits from the catalogue files, so it must never be replaced by
// the library's own quiet NaN.

#include <bit>
#include <cstdint>

inline constexpr std::uint64_t unset_value_bits = 0x7FFFFFFFFFFFFFFFull;
inline constexpr double unset_value = std::bit_cast<double>(unset_value_bits);

// Whether v carries exactly the bits of unset_value.
inline bool is_unset_value(double v) {
    return std::bit_cast<std::uint64_t>(v) == unset_value_bits;
}
