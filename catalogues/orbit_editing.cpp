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
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (is_selected(i)) continue;
        if (kept != i) table[kept] = table[i];
        ++kept;
    }
    table.resize(kept);
}

double perihelion_distance(const ORBIT_element& r) {
    return r.eccentricity >= 1.0 ? r.semi_major_axis : (1.0 - r.eccentricity) * r.semi_major_axis;
}

double semi_major_axis_for(double q, double e) {
    return e >= 1.0 ? q : q / (1.0 - e);
}

void set_record_text(char* field, std::size_t size, const std::string& text) {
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
    if (installed.lookup == platform::ForeignLookup::wrong_type) return std::nullopt;
    std::string path;
    if (installed.value != 0) {
        const platform::ForeignText install_path = settings.read_text(key, "InstallPath");
        if (install_path.lookup == platform::ForeignLookup::wrong_type) return std::nullopt;
        path = install_path.value;
    }
    if (path.empty()) return std::nullopt;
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
        default:
            return "Import failed.";
    }
}
