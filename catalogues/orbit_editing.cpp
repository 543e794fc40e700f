/*
 * Catalogue operations behind the comet and asteroid windows, on plain vectors of ORBIT_element
 * and without Qt. replace_record keeps an ordered table ordered when one record changes.
 * remove_selected_records compacts the table in place. The digest lets a window tell whether its
 * rows still hold the same records. The q/a conversions and the text helpers serve the edit
 * dialogs and the list captions. The last two functions turn the planetarium program's settings
 * into a table path and MPC import codes into a message.
 */
#include "orbit_editing.h"

#include <algorithm>
#include <cstring>

#include "catalogues/mpc_import.h"
#include "platform/foreign_settings.h"

ORBIT_element new_orbit_record(std::uint32_t kind) {
    ORBIT_element r;
    r.number = 0;
    r.perihelion_argument = 0.0;
    r.ascending_node = 0.0;
    r.inclination = 0.0;
    // With e = 1 the semi-major axis is read as the perihelion distance itself (see
    // perihelion_distance), so a new record shows q = 1.
    r.semi_major_axis = 1.0;
    r.eccentricity = 1.0;
    r.mean_anomaly = 0.0;
    r.epoch = 2451545.0;
    r.kind = kind;
    r.magnitude_h = 12.0f;
    r.magnitude_g = 4.0f;
    r.osculation_epoch = unset_value;
    r.spare = unset_value;
    r.flag = false;
    return r;
}

void remove_selected_records(std::vector<ORBIT_element>& table,
                             const std::function<bool(std::size_t)>& is_selected) {
    // Stable in-place compaction: kept trails i, and each unselected record is copied down once.
    // is_selected sees every original row exactly once, in ascending order; selecting rows 1 and 3
    // of five leaves old rows 0, 2 and 4 as rows 0, 1 and 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (is_selected(i)) continue;
        if (kept != i) table[kept] = table[i];
        ++kept;
    }
    table.resize(kept);
}

std::size_t replace_record(std::vector<ORBIT_element>& table, std::size_t row,
                           const ORBIT_element& r,
                           std::int32_t (*compare)(const ORBIT_element&, const ORBIT_element&)) {
    const auto less = [&](const ORBIT_element& a, const ORBIT_element& b) {
        return compare(a, b) < 0;
    };
    // Precondition: row < table.size(), and every other record is already in compare order.
    const auto at = table.begin() + static_cast<std::ptrdiff_t>(row);
    *at = r;
    // Moving left puts the record after any equal keys, as insert_record does. Example: keys
    // 1,3,5,7 with row 3 replaced by 2: upper_bound finds 3 at row 1, the rotate gives 1,2,3,5 and
    // row 1 is returned.
    const auto before = std::upper_bound(table.begin(), at, r, less);
    if (before != at) {
        std::rotate(before, at, at + 1);
        return static_cast<std::size_t>(before - table.begin());
    }
    // Moving right puts the record before the first key not less than it. Example: keys 1,3,5,7
    // with row 0 replaced by 6: after points at 7 (row 3), the rotate gives 3,5,6,7 and row 2 is
    // returned. A record already in place gets after == at + 1 and stays at row.
    const auto after = std::lower_bound(at + 1, table.end(), r, less);
    std::rotate(at, at + 1, after);
    return static_cast<std::size_t>(after - table.begin()) - 1;
}

namespace {

// FNV-1a over the bytes of each field: the record's padding holds no data.
class Digest {
  public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
    template <typename T>
    void add(const T& field) {
        add(&field, sizeof field);
    }
    // A text field up to its NUL, and its length, so that no two fields run
    // into each other.
    template <std::size_t N>
    void add_text(const char (&field)[N]) {
        // Bytes after the NUL are not hashed, so leftovers in a field never change the digest.
        const std::size_t length = strnlen(field, N);
        add(length);
        add(field, length);
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t orbit_table_digest(const std::vector<ORBIT_element>& table) {
    Digest digest;
    digest.add(table.size());
    for (const ORBIT_element& r : table) {
        digest.add_text(r.name);
        digest.add_text(r.designation);
        digest.add(r.number);
        digest.add(r.perihelion_argument);
        digest.add(r.ascending_node);
        digest.add(r.inclination);
        digest.add(r.semi_major_axis);
        digest.add(r.eccentricity);
        digest.add(r.mean_anomaly);
        digest.add(r.epoch);
        digest.add(r.kind);
        digest.add(r.magnitude_h);
        digest.add(r.magnitude_g);
        digest.add(r.osculation_epoch);
        digest.add(r.spare);
        digest.add(r.flag);
    }
    return digest.value();
}

double perihelion_distance(const ORBIT_element& r) {
    // For e >= 1 the record stores q itself in semi_major_axis. Otherwise q = (1 - e) a; for
    // example, e = 0.75 and a = 2 give q = 0.5.
    return r.eccentricity >= 1.0 ? r.semi_major_axis : (1.0 - r.eccentricity) * r.semi_major_axis;
}

double semi_major_axis_for(double q, double e) {
    // Inverse of perihelion_distance for the same e: q = 0.5 and e = 0.75 give a = 2, and for e >=
    // 1, q is stored as it is.
    return e >= 1.0 ? q : q / (1.0 - e);
}

void set_record_text(char* field, std::size_t size, const std::string& text) {
    // size must be at least 1. Example: size 4 and text "abcdef" store "abc" and a NUL. The rest
    // of the field is always zeroed, so no earlier, longer text survives past the new end.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

namespace {

// Fields read from a file always end in a NUL, but a record is never read past its field.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace

std::string comet_row_caption(const ORBIT_element& r) {
    return field_text(r.name);
}

std::string asteroid_row_caption(const ORBIT_element& r) {
    const std::string designation = field_text(r.designation);
    return (designation.empty() ? "..." : designation) + "   " + field_text(r.name);
}

std::optional<std::string> orinda_table_path(const char* table) {
    const platform::ForeignSettingsKey key{orinda_organisation, orinda_application, orinda_group};
    platform::ForeignSettings& settings = platform::foreign_settings();
    const platform::ForeignNumber installed = settings.read_number(key, "Installed");
    // Only a value of the wrong type stops the lookup here. An Installed of 0 leaves path empty,
    // which ends in nothing below.
    if (installed.lookup == platform::ForeignLookup::wrong_type) return std::nullopt;
    std::string path;
    if (installed.value != 0) {
        const platform::ForeignText install_path = settings.read_text(key, "InstallPath");
        if (install_path.lookup == platform::ForeignLookup::wrong_type) return std::nullopt;
        path = install_path.value;
    }
    if (path.empty()) return std::nullopt;
    // The slash is added only when missing, so "/opt/o" and "/opt/o/" both give
    // "/opt/o/dati/comet.tab" for the comet table.
    if (path.back() != '/') path += '/';
    return path + table;
}

std::string mpc_import_failure_text(std::int32_t result, const std::string& path, long line) {
    switch (result) {
        case mpc_import_no_record:
            return "Import failed: invalid file format.";
        case mpc_import_no_memory:
            return "Import failed: insufficient memory.";
        case mpc_import_not_opened:
            return "Import failed: can't open file.";
        case mpc_import_cut_off:
            return "Import failed: file " + path +
                   " ends inside a line: the download may be incomplete.";
        case mpc_import_line_too_long:
            return "Import failed: invalid file format in line " + std::to_string(line) +
                   " of file " + path + ".";
        // Any other result gets the generic text.
        default:
            return "Import failed.";
    }
}
