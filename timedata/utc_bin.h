#pragma once
// The UTC data file: a TIME_conv's leap-second spans, DeltaT table,
// extrapolation coefficients and last observation date, little-endian, fields
// one after the other. The controller receives "user_utc.bin" byte for byte,
// so this layout is shared with it:
//   "UTCBIN00", last_observation (int32 year, u16 month, u16 day),
//   u32 N, N spans (int32 year, u16 month, u16 day, f64 tai_utc, f32 mjd0, f32 rate),
//   u32 M, M rows (f32 year, f32 delta_t), f64 deltat_a, deltat_b, deltat_c.

#include <cstdint>
#include <memory>

#include "timedata/time_conv.h"

inline constexpr char utc_bin_tag[] = "UTCBIN00";
// The user's UTC data file, the one the update sends to the controller.
inline constexpr const char* user_utc_file_name = "user_utc.bin";
inline constexpr std::uint32_t utc_bin_minimum_rows = 12;

// Reads a UTC data file into a new, loaded TIME_conv; null when the file cannot
// be read as one (missing, wrong tag, cut short, no span, fewer than 12 rows,
// counts larger than the file or the memory can hold) or is damaged (spans or
// rows that are not numbers or do not rise strictly by date and year, or
// extrapolation coefficients that are not numbers). Shows no message.
std::unique_ptr<TIME_conv> load_utc_bin(const char* path);
