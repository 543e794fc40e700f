#pragma once
// Import of Minor Planet Center element files into the catalogues: the
// one-line comet format and the MPCORB asteroid format, read line by line
// through the fixed-column parser, and the date conversions they need.

#include <cstdint>
#include <string_view>

// Field-code tables of one comet line (131 columns) and one asteroid line
// (194 columns), ended by a null pointer.
extern const char* const comet_mpc_columns[];
extern const char* const asteroid_mpc_columns[];

// The largest catalogue an import builds; reaching it ends the import with a
// message.
inline constexpr std::size_t mpc_import_record_limit = 50000;

// Julian Day of a calendar date (Gregorian from 1582-10-15, Julian before).
double calendar_to_jd(std::int32_t year, std::int32_t month, double day);

// Julian Day of a packed MPC date such as "K24AH" (2024-10-17), optionally
// followed by decimal digits of a fraction of the day.
double mpc_packed_date_to_jd(std::string_view packed);

// Results of the importers besides 0 (success).
inline constexpr std::int32_t mpc_import_not_opened = -1;  // not opened, or a read error
inline constexpr std::int32_t mpc_import_no_memory = -2;
inline constexpr std::int32_t mpc_import_no_record = -3;
inline constexpr std::int32_t mpc_import_cut_off = -4;        // ends inside a record
inline constexpr std::int32_t mpc_import_line_too_long = -5;  // at *refused_line

// Replace the comet or asteroid table by the file's records and, on success,
// save it under its default file name. Results: 0 success; no memory and no
// usable record (an empty file included) leave the table empty; not opened
// (also when a read error stops the reading), cut off (the last line, without
// its line end, stops inside a number that the import reads) and a line too
// long for any record (its number in *refused_line) leave it untouched. A
// UTF-8 byte-order mark before the first line is passed over.
std::int32_t import_mpc_comets(const char* path, long* refused_line = nullptr);
std::int32_t import_mpc_asteroids(const char* path, long* refused_line = nullptr);
