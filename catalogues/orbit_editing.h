#pragma once
// What the comet and asteroid windows do to the catalogues, without the
// windows: the template of a new record, appending and removing records, the
// values the edit dialogs show and read back, the list captions, the path of
// the planetarium program's table and the texts of a failed import.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogues/orbit_catalogue.h"

// The longest name and designation a record holds (without the NUL).
inline constexpr std::size_t orbit_name_length = sizeof(ORBIT_element::name) - 1;
inline constexpr std::size_t orbit_designation_length = sizeof(ORBIT_element::designation) - 1;

// The record that Add offers: empty texts, e = 1, a = 1, epoch J2000.0,
// H 12 and K (or G) 4, of the given kind.
ORBIT_element new_orbit_record(std::uint32_t kind);

// Inserts r into the ordered table at its place by compare, after the
// records that compare equal to it, as appending and sorting would; its row,
// or nothing (with the table as it was) when memory for one more record
// cannot be had.
template <typename Table, typename Compare>
std::optional<std::size_t> insert_record(Table& table, const typename Table::value_type& r,
                                         Compare compare) {
    const auto at = std::upper_bound(
        table.begin(), table.end(), r,
        [&](const ORBIT_element& a, const ORBIT_element& b) { return compare(a, b) < 0; });
    const auto row = static_cast<std::size_t>(at - table.begin());
    try {
        table.insert(at, r);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return row;
}

// Stores r at row of the ordered table and moves it to its place by compare,
// the others keeping their order; its new row.
std::size_t replace_record(std::vector<ORBIT_element>& table, std::size_t row,
                           const ORBIT_element& r,
                           std::int32_t (*compare)(const ORBIT_element&, const ORBIT_element&));

// Removes every record whose row is_selected tells, keeping the order of the
// others, in one pass from the first record to the last.
void remove_selected_records(std::vector<ORBIT_element>& table,
                             const std::function<bool(std::size_t)>& is_selected);

// A digest of every field of every record, in table order: equal for a table
// read anew from the file that it was saved to, so that a window can tell
// whether its rows still hold the same records.
std::uint64_t orbit_table_digest(const std::vector<ORBIT_element>& table);

// A comet's perihelion distance: a itself when e >= 1, else (1 - e) a.
double perihelion_distance(const ORBIT_element& r);
// The semi-major axis stored for perihelion distance q and eccentricity e.
double semi_major_axis_for(double q, double e);

// Copies text into a record's text field of the given size, cut to size - 1
// characters and ended by a NUL.
void set_record_text(char* field, std::size_t size, const std::string& text);

// The comet list's row: the name.
std::string comet_row_caption(const ORBIT_element& r);
// The asteroid list's row: the designation ("..." when empty), three blanks,
// the name.
std::string asteroid_row_caption(const ORBIT_element& r);

// The planetarium program's settings and the tables it keeps under its
// install folder.
inline constexpr const char* orinda_organisation = "Velcaro";
inline constexpr const char* orinda_application = "Orinda";
inline constexpr const char* orinda_group = "AppData";
inline constexpr const char* orinda_comet_table = "dati/comet.tab";
inline constexpr const char* orinda_asteroid_table = "dati/asteroid.tab";

// The path of table under the install folder that the planetarium program's
// settings give; nothing when it is not installed, its settings are missing
// or of the wrong kind.
std::optional<std::string> orinda_table_path(const char* table);

// The message for a negative result of an MPC import of the file at path;
// line is the line the refusal is about, where there is one.
std::string mpc_import_failure_text(std::int32_t result, const std::string& path, long line);
