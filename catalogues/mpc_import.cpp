#include "mpc_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "catalogues/orbit_catalogue.h"
#include "platform/dialogs.h"
#include "platform/input_files.h"
#include "text/decimal_text.h"
#include "text/fixed_columns.h"
#include "text/line_reader.h"

const char* const comet_mpc_columns[] = {"A14", "J4", "I3", "F9", "F10", "F10", "F10", "F10",
                                         "F10", "j5", "i2", "i3", "F5",  "F5",  "A31", nullptr};

const char* const asteroid_mpc_columns[] = {
    "A7",  "X1", "F5",  "X1", "F5", "X1",  "A5", "X1", "F10", "F11", "F11", "F11", "F11",  "X12",
    "F12", "X3", "X10", "X6", "X3", "X10", "X5", "X4", "X4",  "X11", "X5",  "A29", nullptr};

namespace {

constexpr std::size_t comet_line_span = 131;
constexpr std::size_t asteroid_line_span = 194;
constexpr std::int32_t missing_year = std::numeric_limits<std::int32_t>::min();

// No record of either format comes near this length; a longer line means a
// file without line ends, or no text at all.
constexpr std::size_t longest_line = 1023;
// Where the last number that an import reads ends: the comet's K (columns
// 96-100) and the asteroid's a (columns 93-104). A last line without a line
// end that stops before it was cut inside a number, whose shortened text
// would still read as a value.
constexpr std::size_t comet_numbers_end = 100;
constexpr std::size_t asteroid_numbers_end = 104;

// Value of one packed character: '0'-'9' count 0-9, 'A' and up 10 and up.
int packed_value(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Appends r; false when memory runs out.
bool append(std::vector<ORBIT_element>& records, const ORBIT_element& r) {
    try {
        records.push_back(r);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void copy_text(char* to, std::size_t size, char* from) {
    trim_blanks(from);
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

void report_limit_reached() {
    platform::message_box("Maximum number of object reached", "Error",
                          platform::MessageButtons::Ok);
}

enum class LineResult { skip, record, invalid };

LineResult read_comet(const std::string& line, ORBIT_element& r) {
    if (!check_fixed_columns(line, comet_mpc_columns)) return LineResult::skip;
    char designation[15] = {};
    char name[32] = {};
    std::int32_t year = 0, month = 0, epoch_year = 0, epoch_month = 0, epoch_day = 0;
    double day = 0.0, q = 0.0, e = 0.0, perihelion = 0.0, node = 0.0, inclination = 0.0;
    double h = 0.0, k = 0.0;
    parse_fixed_columns(line, comet_mpc_columns,
                        {designation, &year, &month, &day, &q, &e, &perihelion, &node, &inclination,
                         &epoch_year, &epoch_month, &epoch_day, &h, &k, name});
    if (q == 0.0) return LineResult::invalid;
    r = ORBIT_element{};
    r.number = decimal_int(designation);
    copy_text(r.designation, sizeof r.designation, designation);
    copy_text(r.name, sizeof r.name, name);
    r.kind = comet_kind;
    r.semi_major_axis = e < 1.0 ? q / (1.0 - e) : q;
    r.eccentricity = e;
    r.mean_anomaly = 0.0;
    r.epoch = calendar_to_jd(year, month, day);
    r.perihelion_argument = perihelion * degrees_to_radians;
    r.ascending_node = node * degrees_to_radians;
    r.inclination = inclination * degrees_to_radians;
    r.magnitude_h = static_cast<float>(h);
    r.magnitude_g = static_cast<float>(k);
    r.osculation_epoch =
        epoch_year != missing_year ? calendar_to_jd(epoch_year, epoch_month, epoch_day) : 0.0;
    return LineResult::record;
}

LineResult read_asteroid(const std::string& line, ORBIT_element& r) {
    if (!check_fixed_columns(line, asteroid_mpc_columns)) return LineResult::skip;
    char designation[8] = {};
    char packed_epoch[6] = {};
    char name[30] = {};
    double h = 0.0, g = 0.0, mean_anomaly = 0.0, perihelion = 0.0, node = 0.0;
    double inclination = 0.0, e = 0.0, a = 0.0;
    parse_fixed_columns(line, asteroid_mpc_columns,
                        {designation, &h, &g, packed_epoch, &mean_anomaly, &perihelion, &node,
                         &inclination, &e, &a, name});
    if (a == 0.0) return LineResult::skip;
    r = ORBIT_element{};
    r.number = decimal_int(designation);
    copy_text(r.designation, sizeof r.designation, designation);
    copy_text(r.name, sizeof r.name, name);
    r.kind = asteroid_kind;
    r.epoch = mpc_packed_date_to_jd(packed_epoch);
    r.osculation_epoch = r.epoch;
    r.mean_anomaly = mean_anomaly * degrees_to_radians;
    r.perihelion_argument = perihelion * degrees_to_radians;
    r.ascending_node = node * degrees_to_radians;
    r.inclination = inclination * degrees_to_radians;
    r.eccentricity = e;
    r.semi_major_axis = a;
    r.magnitude_h = static_cast<float>(h);
    r.magnitude_g = static_cast<float>(g);
    return LineResult::record;
}

// The common run of both importers. On success the table holds the records
// and the caller saves it.
template <typename ReadLine>
std::int32_t import_lines(const char* path, std::size_t span, std::size_t numbers_end,
                          std::vector<ORBIT_element>& table, long* refused_line,
                          ReadLine read_line) {
    if (refused_line != nullptr) *refused_line = 0;
    const auto file = path != nullptr ? platform::open_input_file(path) : nullptr;
    if (!file) return mpc_import_not_opened;
    TextLineReader reader(*file, longest_line);
    std::vector<ORBIT_element> records;
    std::string line;
    ORBIT_element record;
    while (reader.next(line)) {
        line.erase(std::min(line.find('\r'), line.size()));
        if (!reader.ended() && line.size() < numbers_end) return mpc_import_cut_off;
        if (line.size() < span) line.resize(span, ' ');
        const LineResult result = read_line(line, record);
        if (result == LineResult::skip) continue;
        if (result == LineResult::invalid) break;
        if (!append(records, record)) {
            table.clear();
            table.shrink_to_fit();
            return mpc_import_no_memory;
        }
        if (records.size() == mpc_import_record_limit) {
            report_limit_reached();
            break;
        }
    }
    switch (reader.stop()) {
        case TextLineReader::Stop::end_of_file:
            break;
        case TextLineReader::Stop::too_long:
            if (refused_line != nullptr) *refused_line = reader.line_number();
            return mpc_import_line_too_long;
        case TextLineReader::Stop::read_error:
            // What was read so far is not the file: keep the old catalogue.
            return mpc_import_not_opened;
    }
    // An empty file is refused too: it is a failed download far more often
    // than a wish to empty the catalogue.
    if (records.empty()) {
        table.clear();
        table.shrink_to_fit();
        return mpc_import_no_record;
    }
    table = std::move(records);
    return 0;
}

}  // namespace

double calendar_to_jd(std::int32_t year, std::int32_t month, double day) {
    std::int32_t y = year;
    std::int32_t m = month;
    if (month == 1 || month == 2) {
        y = year - 1;
        m = month + 12;
    }
    std::int32_t b = 0;
    const bool gregorian =
        year > 1582 || (year == 1582 && month > 10) || (year == 1582 && month == 10 && day >= 15.0);
    if (gregorian) {
        const std::int32_t a = y / 100;
        b = 2 - a + a / 4;
    }
    return std::trunc(365.25 * (y + 4716.0)) + std::trunc(30.6001 * (m + 1.0)) + day + b - 1524.5;
}

double mpc_packed_date_to_jd(std::string_view packed) {
    // Missing characters read as blanks, so a short text never reads past its end.
    const auto at = [&](std::size_t i) { return i < packed.size() ? packed[i] : ' '; };
    const std::int32_t year = 100 * (at(0) - 55) + 10 * (at(1) - '0') + (at(2) - '0');
    const std::int32_t month = packed_value(at(3));
    // k fraction digits of value n add n / 10^k; digits beyond what a double
    // can tell apart are left out.
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    for (std::size_t i = 5; at(i) >= '0' && at(i) <= '9' && scale < 1'000'000'000'000'000; ++i) {
        fraction = fraction * 10 + (at(i) - '0');
        scale *= 10;
    }
    const double day =
        packed_value(at(4)) + static_cast<double>(fraction) / static_cast<double>(scale);
    return calendar_to_jd(year, month, day);
}

std::int32_t import_mpc_comets(const char* path, long* refused_line) {
    const std::int32_t result = import_lines(path, comet_line_span, comet_numbers_end, comet_table,
                                             refused_line, read_comet);
    if (result == 0) save_comets();
    return result;
}

std::int32_t import_mpc_asteroids(const char* path, long* refused_line) {
    const std::int32_t result = import_lines(path, asteroid_line_span, asteroid_numbers_end,
                                             asteroid_table, refused_line, read_asteroid);
    if (result == 0) save_asteroids();
    return result;
}
