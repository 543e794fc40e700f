#include "utc_conversion.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_info.h"
#include "platform/input_files.h"
#include "text/decimal_text.h"
#include "text/fixed_columns.h"
#include "text/line_reader.h"
#include "text/text_helpers.h"
#include "timedata/builtin_deltat_table.h"
#include "timedata/time_conv.h"
#include "timedata/utc_bin.h"

using platform::close_file;
using platform::file_handle;

namespace {

// Text lines are read in pieces of at most this many characters, line end
// included; the span text file is re-read in shorter pieces in phase C.
constexpr std::size_t longest_line = 1023;
constexpr std::size_t longest_span_line = 254;

constexpr double tt_minus_tai = 32.184;
constexpr double mjd_of_j2000 = 51544.5;
constexpr double last_mjd_of_1900s = 51543.0;  // 1999-12-31
constexpr std::int32_t first_finals_year = 1992;
constexpr double largest_deltat_step = 0.1;  // s between used lines, about 1 s at a missed leap

// Only every fifth finals.data line is used; daily values are far denser than
// the controller needs.
constexpr int finals_line_step = 5;
// Column of the UT1 - UTC field that is blank when a line carries no value.
constexpr std::size_t finals_ut1_probe_column = 61;
// Year, month, day, MJD, UT1 - UTC, flag.
const char* const finals_columns[] = {"I2",  "I2",  "I2",  "P8", "F8",
                                      "P59", "F10", "P17", "A1", nullptr};
// The two numbers of a used line, each of which must be a number as a whole:
// a digit left over in a field damaged by NUL bytes would read as a value.
const char* const finals_mjd_field[] = {"P8", "F8", nullptr};
const char* const finals_ut1_field[] = {"P59", "F10", nullptr};

// The extrapolation after the table: fixed curvature, line fitted through the
// last rows; the fallback values give about 66 s for 2000.
constexpr double fixed_deltat_a = 0.003;
constexpr double fallback_deltat_b = -11.111699;
constexpr double fallback_deltat_c = 10289.097;
constexpr std::size_t fitted_rows = 12;

const char* const month_names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string file_message(const char* text, const std::string& path) {
    return text + path + "\n";
}

// A message about one line of a file: its text, the line number, the path.
std::string line_message(const char* text, long line_number, const std::string& path) {
    return text + std::to_string(line_number) + " of file " + path + "\n";
}

// Why the reading of a file that should go on to its end stopped early; empty
// when it did reach the end. A line too long for any line of the file is one
// of unrecognized format.
std::string reading_error(const TextLineReader& reader, const std::string& path) {
    if (reader.stop() == TextLineReader::Stop::too_long) {
        return line_message("unrecognized format in line ", reader.line_number(), path);
    }
    if (reader.stop() == TextLineReader::Stop::read_error) return file_message("can't read ", path);
    return {};
}

// Whether a value fits the f32 fields of the UTC data file as a number.
bool fits_f32(double value) {
    return std::fabs(value) <= std::numeric_limits<float>::max();
}

// The text of a line from a 1-based column on; empty past its end.
std::string_view from_column(std::string_view line, std::size_t column) {
    return column - 1 < line.size() ? line.substr(column - 1) : std::string_view();
}

bool holds_at(std::string_view line, std::size_t column, std::string_view text) {
    return from_column(line, column).substr(0, text.size()) == text;
}

// The conversion's own files, by the folder they are made in: the user never
// chose their names, and a full disk or a missing permission is about the
// folder. The system's reason follows when there is one (error non-zero).
constexpr const char* cant_write_own = "can't write the UTC data in folder ";
constexpr const char* cant_create_own = "unable to open file for the UTC data in folder ";
constexpr const char* cant_read_own = "can't read the UTC data in folder ";

std::string own_file_message(const char* text, const std::string& path, int error) {
    std::string message = text + platform::absolute_folder_of(path);
    if (error != 0) message += std::string(": ") + std::strerror(error);
    return message + "\n";
}

// The files a conversion has made so far; a failure removes them again, so
// that no half-made file stays behind.
class made_files {
  public:
    // The file created anew for writing (an old one is truncated); null, with
    // errno set, when it cannot be.
    file_handle create(const std::string& path) {
        file_handle file(std::fopen(path.c_str(), "wb"));
        if (file) paths_.push_back(path);
        return file;
    }
    void remove_all() const {
        for (const auto& path : paths_) std::remove(path.c_str());
    }

  private:
    std::vector<std::string> paths_;
};

bool write_text(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Phase A: one span line per tai-utc.dat line; empty text on success.
std::string write_span_text(const std::string& tai_utc_path, const std::string& span_text_path,
                            made_files& made) {
    const auto input = platform::open_input_file(tai_utc_path);
    if (!input) return file_message("can't open ", tai_utc_path);
    file_handle output = made.create(span_text_path);
    if (!output) return own_file_message(cant_write_own, span_text_path, errno);

    TextLineReader reader(*input, longest_line);
    const auto refused = [&](const char* text) {
        return line_message(text, reader.line_number(), tai_utc_path);
    };
    bool any_span = false;
    std::string raw;
    // A last line without a line end is not converted.
    while (reader.next(raw) && reader.ended()) {
        std::string_view line = raw;
        // Files joined one after the other keep their byte-order marks.
        if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        line = line.substr(0, line.find('\r'));
        if (line.empty()) continue;
        if (line.size() < 80) return refused("unrecognized format in line ");
        if (line[0] != ' ' || line[5] != ' ' || line[10] != ' ' || !holds_at(line, 13, " =JD ") ||
            !holds_at(line, 27, "  TAI-UTC=") || !holds_at(line, 50, "S + (MJD -") ||
            !holds_at(line, 67, ") X ") || line[79] != 'S') {
            return refused("unrecognized format in line ");
        }
        const std::int32_t year = decimal_int(line);
        int month = 0;
        for (int m = 0; m < 12; ++m) {
            if (line.substr(6, 3) == month_names[m]) {
                month = m + 1;
                break;
            }
        }
        if (month == 0) return refused("unrecognized month in line ");
        const std::int32_t day = decimal_int(from_column(line, 11));
        const double tai_utc = decimal_double(from_column(line, 37));
        const double mjd0 = decimal_double(from_column(line, 60));
        const double rate = decimal_double(from_column(line, 70));
        if (mjd0 != std::trunc(mjd0)) return refused("invalid MJD0 in line ");

        char date[40];
        std::snprintf(date, sizeof date, "%04d %2d %2d ", static_cast<int>(year), month,
                      static_cast<int>(day));
        std::string span = date;
        span += tai_utc == std::trunc(tai_utc) ? format_double(tai_utc, "%10.0f        ")
                                               : format_double(tai_utc, "%17.6f ");
        span += format_double(rate == 0.0 ? 0.0 : mjd0, "%7.0f ");
        span += rate == 0.0 ? std::string("  0        ") : format_double(rate, "%11.7f ");
        span += "\r\n";
        if (!write_text(output.get(), span)) {
            return own_file_message(cant_write_own, span_text_path, errno);
        }
        any_span = true;
    }
    std::string error = reading_error(reader, tai_utc_path);
    if (!error.empty()) return error;
    if (!close_file(output)) return own_file_message(cant_write_own, span_text_path, errno);
    // Without a span the output would be UTC data that no reader accepts.
    if (!any_span) return file_message("no leap seconds in file ", tai_utc_path);
    return {};
}

// One row of the leap-second integer table: from this date on, TAI - UTC has
// these whole seconds.
struct leap_second_row {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t seconds;
};

// The row in force on a date: the last one not after it; null when none is.
const leap_second_row* row_in_force(const std::vector<leap_second_row>& table, std::int32_t year,
                                    std::int32_t month, std::int32_t day) {
    const leap_second_row* found = nullptr;
    for (const auto& row : table) {
        if (compare_dates(row.year, row.month, row.day, year, month, day) > 0) break;
        found = &row;
    }
    return found;
}

// Phase B, first step: the whole seconds of every span, from the span text
// file; empty text on success.
std::string read_leap_second_table(const std::string& span_text_path,
                                   std::vector<leap_second_row>& table) {
    errno = 0;
    const auto input = platform::open_input_file(span_text_path);
    if (!input) return own_file_message(cant_create_own, span_text_path, errno);
    TextLineReader reader(*input, longest_line);
    std::string line;
    while (reader.next(line) && reader.ended()) {
        table.push_back({decimal_int(line), decimal_int(from_column(line, 6)),
                         decimal_int(from_column(line, 9)), decimal_int(from_column(line, 12))});
    }
    if (reader.stop() != TextLineReader::Stop::end_of_file) {
        return own_file_message(cant_read_own, span_text_path, 0);
    }
    return {};
}

// The year of the built-in table's last row, which every used finals.data
// line must follow.
double last_builtin_year() {
    const std::string_view table = builtin_deltat_table_text;
    return decimal_double(table.substr(table.rfind('\n', table.size() - 2) + 1));
}

// Phase B: the DeltaT text file from the built-in table and finals.data.
std::string write_deltat_text(const std::string& finals_path, const std::string& tai_utc_path,
                              const std::string& span_text_path,
                              const std::string& deltat_text_path, TIME_date& last_observation,
                              made_files& made) {
    std::vector<leap_second_row> table;
    std::string error = read_leap_second_table(span_text_path, table);
    if (!error.empty()) return error;
    const auto finals = platform::open_input_file(finals_path);
    if (!finals) return file_message("unable to open file ", finals_path);
    file_handle output = made.create(deltat_text_path);
    if (!output) return own_file_message(cant_create_own, deltat_text_path, errno);
    const auto write_error = [&deltat_text_path] {
        return own_file_message(cant_write_own, deltat_text_path, errno);
    };
    if (!write_text(output.get(), builtin_deltat_table_text)) return write_error();

    TextLineReader reader(*finals, longest_line);
    const auto refused = [&](const char* text) {
        return line_message(text, reader.line_number(), finals_path);
    };
    bool first = true;
    double previous_deltat = 0.0;
    // The rows are stored as f32: their years must rise as stored.
    float previous_year = static_cast<float>(last_builtin_year());
    std::string line;
    for (;;) {
        bool complete = true;
        for (int i = 0; i < finals_line_step && complete; ++i) {
            complete = reader.next(line) && reader.ended();
        }
        if (!complete) break;
        // No UT1 - UTC on this line (or a line too short to hold one): the
        // values end here.
        if (line.size() < finals_ut1_probe_column || line[finals_ut1_probe_column - 1] == ' ') {
            break;
        }
        // Column 61 holds something, yet the field is no number (say NUL
        // bytes over the file after a crash).
        if (!check_fixed_columns(line, finals_ut1_field))
            return refused("no UT1-UTC value in line ");
        if (!check_fixed_columns(line, finals_mjd_field)) return refused("no MJD in line ");

        std::int32_t year = 0;
        std::int32_t month = 0;
        std::int32_t day = 0;
        double mjd = 0.0;
        double ut1_utc = 0.0;
        char flag[2] = {};
        parse_fixed_columns(line, finals_columns, {&year, &month, &day, &mjd, &ut1_utc, flag});
        year += mjd > last_mjd_of_1900s ? 2000 : 1900;
        if (first && year < first_finals_year) return refused("invalid first year in line ");
        // A damaged MJD that still holds a number would put its row among
        // the rows of another time, where every DeltaT lookup would use it.
        const double decimal_year = (mjd - mjd_of_j2000) / 365.25 + 2000.0;
        if (!(static_cast<float>(decimal_year) > previous_year)) {
            return refused("date out of order in line ");
        }
        if (flag[0] == 'I') {
            last_observation = {year, static_cast<std::uint16_t>(month),
                                static_cast<std::uint16_t>(day)};
        }
        const leap_second_row* row = row_in_force(table, year, month, day);
        if (row == nullptr) {
            return "invalid UTC data table in file " + tai_utc_path + " for line " +
                   std::to_string(reader.line_number()) + " of file " + finals_path + "\n";
        }
        const double deltat = row->seconds + tt_minus_tai - ut1_utc;
        // A row the file's f32 fields cannot hold would reach the controller
        // as an infinity.
        if (!fits_f32(decimal_year) || !fits_f32(deltat)) {
            return refused("invalid DeltaT values in line ");
        }
        if (!write_text(output.get(), format_double(decimal_year, "%13.8f         ") +
                                          format_double(deltat, "%10.4f\r\n"))) {
            return write_error();
        }
        if (!first && std::fabs(deltat - previous_deltat) > largest_deltat_step) {
            return format_double(decimal_year, "inconsistent leap seconds at %13.8f in line ") +
                   std::to_string(reader.line_number()) + " of file " + finals_path +
                   ". Try updating time files.\n";
        }
        previous_deltat = deltat;
        previous_year = static_cast<float>(decimal_year);
        first = false;
    }
    error = reading_error(reader, finals_path);
    if (!error.empty()) return error;
    if (!close_file(output)) return write_error();
    // Not one value from the file (a web page, a different file, a file cut
    // before its fifth line): the output would carry no Earth rotation data.
    if (first) return file_message("no UT1-UTC values in file ", finals_path);
    return {};
}

// The token at index, or nothing when the line has fewer.
std::string_view token_at(const std::vector<std::string>& list, std::size_t index) {
    return index < list.size() ? list[index] : std::string_view();
}

// Phase C, spans: up to a line of year 0 or the end of the file.
bool read_span_text(const std::string& span_text_path, std::vector<TUTCspan>& spans) {
    const auto input = platform::open_input_file(span_text_path);
    if (!input) return false;
    TextLineReader reader(*input, longest_span_line);
    std::string line;
    while (reader.next(line) && reader.ended()) {
        const auto fields = split_tokens(line, " ,");
        TUTCspan span;
        span.year = decimal_int(token_at(fields, 0));
        if (span.year == 0) break;
        span.month = static_cast<std::uint16_t>(decimal_int(token_at(fields, 1)));
        span.day = static_cast<std::uint16_t>(decimal_int(token_at(fields, 2)));
        span.tai_utc = decimal_double(token_at(fields, 3));
        span.mjd0 = static_cast<float>(decimal_double(token_at(fields, 4)));
        span.rate = static_cast<float>(decimal_double(token_at(fields, 5)));
        spans.push_back(span);
    }
    return reader.stop() == TextLineReader::Stop::end_of_file;
}

// Phase C, DeltaT rows: every line whose first token is a number (year 0
// included); the comment lines, which begin with an apostrophe, are skipped.
// Phase B wrote only rows that the f32 fields hold.
bool read_deltat_text(const std::string& deltat_text_path, std::vector<TDELTATspan>& rows) {
    const auto input = platform::open_input_file(deltat_text_path);
    if (!input) return false;
    TextLineReader reader(*input, longest_line);
    std::string line;
    while (reader.next(line) && reader.ended()) {
        const auto fields = split_tokens(line, " \n\r");
        if (fields.empty()) continue;
        const double year = decimal_double(fields[0]);
        if (year != 0.0 || fields[0].front() == '0') {
            const double delta_t = decimal_double(token_at(fields, 1));
            rows.push_back({static_cast<float>(year), static_cast<float>(delta_t)});
        }
    }
    return reader.stop() == TextLineReader::Stop::end_of_file;
}

// Least-squares line through the last twelve rows after the fixed curvature
// is taken off; the fallback values when there are too few rows or the years
// cannot define a line.
void fit_extrapolation(const std::vector<TDELTATspan>& rows, TIME_conv& conv) {
    conv.deltat_a = fixed_deltat_a;
    conv.deltat_b = fallback_deltat_b;
    conv.deltat_c = fallback_deltat_c;
    if (rows.size() < fitted_rows) return;
    double s1 = 0.0;
    double s2 = 0.0;
    double sz = 0.0;
    double sxz = 0.0;
    for (std::size_t i = rows.size() - fitted_rows; i < rows.size(); ++i) {
        const double x = rows[i].year;
        const double z = rows[i].delta_t - fixed_deltat_a * x * x;
        s1 += x;
        s2 += x * x;
        sz += z;
        sxz += x * z;
    }
    const double n = static_cast<double>(fitted_rows);
    const double d = n * s2 - s1 * s1;
    if (d == 0.0) return;
    conv.deltat_b = (n * sxz - s1 * sz) / d;
    conv.deltat_c = (s2 * sz - s1 * sxz) / d;
}

// Writes little-endian fields, each in one write; remembers a failed one.
class field_writer {
  public:
    explicit field_writer(std::FILE* file) : file_(file) {}

    void bytes(const void* data, std::size_t size) {
        if (ok_) ok_ = std::fwrite(data, 1, size, file_) == size;
    }
    void le(std::uint64_t value, std::size_t size) {
        unsigned char raw[8];
        for (std::size_t i = 0; i < size; ++i)
            raw[i] = static_cast<unsigned char>(value >> (8 * i));
        bytes(raw, size);
    }
    void i32(std::int32_t v) { le(std::bit_cast<std::uint32_t>(v), 4); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void f32(float v) { le(std::bit_cast<std::uint32_t>(v), 4); }
    void f64(double v) { le(std::bit_cast<std::uint64_t>(v), 8); }
    bool ok() const { return ok_; }

  private:
    std::FILE* file_;
    bool ok_ = true;
};

bool write_utc_bin(std::FILE* file, const TIME_conv& conv) {
    field_writer out(file);
    out.bytes(utc_bin_tag, sizeof utc_bin_tag - 1);
    out.i32(conv.last_observation.year);
    out.u16(conv.last_observation.month);
    out.u16(conv.last_observation.day);
    out.u32(static_cast<std::uint32_t>(conv.utc_spans.size()));
    for (const auto& span : conv.utc_spans) {
        out.i32(span.year);
        out.u16(span.month);
        out.u16(span.day);
        out.f64(span.tai_utc);
        out.f32(span.mjd0);
        out.f32(span.rate);
    }
    out.u32(static_cast<std::uint32_t>(conv.deltat_table.size()));
    for (const auto& row : conv.deltat_table) {
        out.f32(row.year);
        out.f32(row.delta_t);
    }
    out.f64(conv.deltat_a);
    out.f64(conv.deltat_b);
    out.f64(conv.deltat_c);
    return out.ok();
}

// All three phases; the files made so far are left to the caller.
std::string convert(const std::string& finals_path, const std::string& tai_utc_path,
                    const std::string& span_text_path, const std::string& deltat_text_path,
                    const std::string& output_path, made_files& made) {
    std::string error = write_span_text(tai_utc_path, span_text_path, made);
    if (!error.empty()) return error;

    // Stays as it is when no used line is flagged observed: the output then
    // says 0000-00-00, earlier than any real observation.
    TIME_conv data;
    error = write_deltat_text(finals_path, tai_utc_path, span_text_path, deltat_text_path,
                              data.last_observation, made);
    if (!error.empty()) return error;

    if (!read_span_text(span_text_path, data.utc_spans)) {
        return own_file_message(cant_read_own, span_text_path, 0);
    }
    if (!read_deltat_text(deltat_text_path, data.deltat_table)) {
        return own_file_message(cant_read_own, deltat_text_path, 0);
    }
    fit_extrapolation(data.deltat_table, data);
    // The rows come from the finals.data lines: a fit that is no number
    // would go back to them.
    if (!std::isfinite(data.deltat_b) || !std::isfinite(data.deltat_c)) {
        return file_message("invalid DeltaT values in file ", finals_path);
    }

    file_handle output = made.create(output_path);
    if (!output) return own_file_message(cant_write_own, output_path, errno);
    if (!write_utc_bin(output.get(), data) || !close_file(output)) {
        return own_file_message(cant_write_own, output_path, errno);
    }
    return {};
}

}  // namespace

std::string convert_utc_files(const std::string& finals_path, const std::string& tai_utc_path,
                              const std::string& span_text_path,
                              const std::string& deltat_text_path, const std::string& output_path) {
    made_files made;
    const std::string error =
        convert(finals_path, tai_utc_path, span_text_path, deltat_text_path, output_path, made);
    if (!error.empty()) made.remove_all();
    return error;
}
