#include "satellite_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "catalogues/safe_save.h"
#include "platform/file_info.h"
#include "platform/input_files.h"
#include "platform/program_state.h"
#include "text/decimal_text.h"
#include "text/line_reader.h"
#include "text/text_helpers.h"

std::vector<TLE_element> satellites_catalogue;
std::vector<std::int32_t> satellites_index;
std::int32_t satellites_sort_column = 0;
bool satellites_sort_ascending = true;
const platform::StartValues start_values(satellites_catalogue, satellites_index,
                                         satellites_sort_column, satellites_sort_ascending);

namespace {

constexpr std::size_t tle_line_length = 69;
constexpr std::size_t line1_blanks[] = {1, 8, 17, 32, 43, 52, 61, 63};
constexpr std::size_t line2_blanks[] = {1, 7, 16, 25, 33, 42, 51};

template <std::size_t N>
bool has_shape(const std::string& line, char first, const std::size_t (&blanks)[N]) {
    if (line.size() < tle_line_length || line[0] != first) return false;
    return std::all_of(std::begin(blanks), std::end(blanks),
                       [&](std::size_t i) { return line[i] == ' '; });
}

// Byte order as unsigned bytes, a prefix first (std::string compares chars
// through char_traits<char>, which is unsigned-byte order too).
bool key_less(const std::string& a, const std::string& b) {
    return a < b;
}

std::string name_key(std::int32_t position) {
    return trim(satellites_catalogue[static_cast<std::size_t>(position)].name);
}

std::string catalog_key(std::int32_t position) {
    return tle_catalog_number(satellites_catalogue[static_cast<std::size_t>(position)]);
}

std::string international_id_key(std::int32_t position) {
    return tle_international_id(satellites_catalogue[static_cast<std::size_t>(position)]);
}

// No line of an element-set file comes near this length; a longer one means
// a file without line ends, or no text at all.
constexpr std::size_t longest_tle_line = 1023;

enum class LineRead { line, blank, end, failed };

// One line of an element-set file, without its line end. A last line without
// a line end counts like the others. A line of nothing but blanks, tabs or
// CRs is blank, as an empty one is.
LineRead read_tle_line(TextLineReader& reader, std::string& line) {
    if (!reader.next(line)) {
        return reader.stop() == TextLineReader::Stop::read_error ? LineRead::failed : LineRead::end;
    }
    return line.find_first_not_of(" \t\r") == std::string::npos ? LineRead::blank : LineRead::line;
}

enum class SetResult { read, end, cut, malformed, failed };

// How the name lines of a file are taken: "satell.txt" holds Latin-1, as the
// controller shows it; a file from elsewhere may hold UTF-8 as well.
enum class Names { latin1, latin1_or_utf8 };

// One set as read, and whether its name lost characters on the way to
// Latin-1.
struct ReadSet {
    TLE_element set;
    bool name_lossy = false;
};

// Why the reading ended where no set was read in full: a line too long for
// any element set is a malformed file, a read error no end of it.
SetResult ending(const TextLineReader& reader, LineRead read) {
    if (read == LineRead::failed) return SetResult::failed;
    if (reader.stop() == TextLineReader::Stop::too_long) return SetResult::malformed;
    return SetResult::end;
}

// The next line of a set that has begun. A set cut by the end of the file is
// dropped; one cut by a blank line is a damaged file, not the end of the data.
SetResult read_set_line(TextLineReader& reader, std::string& line,
                        bool (*shape)(const std::string&)) {
    switch (const LineRead read = read_tle_line(reader, line)) {
        case LineRead::end:
        case LineRead::failed: {
            const SetResult why = ending(reader, read);
            return why == SetResult::end ? SetResult::cut : why;
        }
        case LineRead::blank:
            return SetResult::malformed;
        case LineRead::line:
            break;
    }
    return shape(line) ? SetResult::read : SetResult::malformed;
}

SetResult read_set(TextLineReader& reader, Names names, ReadSet& read) {
    TLE_element& set = read.set;
    std::string first;
    LineRead first_read;
    // Blank lines between sets are passed over: some files separate their
    // sets or end with one, of spaces as often as empty.
    do {
        first_read = read_tle_line(reader, first);
    } while (first_read == LineRead::blank);
    if (first_read != LineRead::line) return ending(reader, first_read);
    if (is_tle_line1(first)) {
        set.line1 = std::move(first);
        const SetResult line2 = read_set_line(reader, set.line2, is_tle_line2);
        if (line2 == SetResult::read) set.name = tle_international_id(set);
        return line2;
    }
    if (names == Names::latin1_or_utf8) {
        Latin1Text name = latin1_from_file_text(first);
        set.name = std::move(name.text);
        read.name_lossy = name.lossy;
    } else {
        set.name = std::move(first);
    }
    const SetResult line1 = read_set_line(reader, set.line1, is_tle_line1);
    if (line1 != SetResult::read) return line1;
    return read_set_line(reader, set.line2, is_tle_line2);
}

// How the reading of an element-set file ended.
enum class FileEnd { whole, cut, malformed, failed };

// Appends the file's complete sets to sets, in file order.
FileEnd read_sets(TextLineReader& reader, Names names, std::vector<ReadSet>& sets) {
    for (;;) {
        ReadSet set;
        switch (read_set(reader, names, set)) {
            case SetResult::read:
                sets.push_back(std::move(set));
                break;
            case SetResult::end:
                return FileEnd::whole;
            case SetResult::cut:
                return FileEnd::cut;
            case SetResult::malformed:
                return FileEnd::malformed;
            case SetResult::failed:
                return FileEnd::failed;
        }
    }
}

// What tells one satellite from another: its designator and its catalogue
// number together. Analyst objects share placeholder designators, and objects
// without one all read 2000-000; a designator alone would merge them.
struct SetIdentity {
    std::string designator;
    std::string number;
};

// The catalogue number without leading zeros, so that "00005" and "    5"
// name one satellite.
std::string number_key(const TLE_element& e) {
    std::string number = tle_catalog_number(e);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    return number;
}

SetIdentity identity_of(const TLE_element& e) {
    return {tle_international_id(e), number_key(e)};
}

// Designator order, then catalogue number: a shorter number first, so that
// numbers of digits come by value.
bool identity_less(const SetIdentity& a, const SetIdentity& b) {
    if (a.designator != b.designator) return key_less(a.designator, b.designator);
    if (a.number.size() != b.number.size()) return a.number.size() < b.number.size();
    return key_less(a.number, b.number);
}

bool identity_equal(const SetIdentity& a, const SetIdentity& b) {
    return a.designator == b.designator && a.number == b.number;
}

// The epoch of line 1 (columns 19-32: two-digit year, then day of the year
// with its fraction) as one number that grows with time.
double epoch_of(const TLE_element& e) {
    if (e.line1.size() < 32) return 0.0;
    const std::string_view line(e.line1);
    const std::int32_t y = decimal_int(line.substr(18, 2));
    const std::int32_t year = y >= 57 ? y + 1900 : y + 2000;
    return year * 1000.0 + decimal_double(line.substr(20, 12));
}

// Whether set may take the place of held: a set never gives way to an older
// one of the same satellite.
bool not_older(const TLE_element& set, const TLE_element& held) {
    return epoch_of(set) >= epoch_of(held);
}

struct KeyedSet {
    SetIdentity key;
    TLE_element set;
    bool name_lossy;
};

// The file's sets in catalogue order, one per satellite: the newest of its
// sets, and of sets of one epoch the later in the file.
std::vector<KeyedSet> ordered_unique(std::vector<ReadSet> sets) {
    std::vector<KeyedSet> keyed;
    keyed.reserve(sets.size());
    for (ReadSet& s : sets) keyed.push_back({identity_of(s.set), std::move(s.set), s.name_lossy});
    std::stable_sort(keyed.begin(), keyed.end(), [](const KeyedSet& a, const KeyedSet& b) {
        return identity_less(a.key, b.key);
    });
    std::vector<KeyedSet> unique;
    unique.reserve(keyed.size());
    for (KeyedSet& k : keyed) {
        if (unique.empty() || !identity_equal(unique.back().key, k.key)) {
            unique.push_back(std::move(k));
        } else if (not_older(k.set, unique.back().set)) {
            unique.back() = std::move(k);
        }
    }
    return unique;
}

// Merges ordered sets into the ordered catalogue in one pass, as inserting
// each at its lower bound would, without moving the tail for every insert.
// The sets taken whose names lost characters go to lossy_names.
void merge_into_catalogue(std::vector<KeyedSet> sets, bool update_only,
                          std::vector<TLE_element>* lossy_names) {
    std::vector<TLE_element> merged;
    merged.reserve(satellites_catalogue.size() + (update_only ? 0 : sets.size()));
    const auto take = [&](KeyedSet& k) {
        if (k.name_lossy && lossy_names != nullptr) lossy_names->push_back(k.set);
        merged.push_back(std::move(k.set));
    };
    auto next_set = sets.begin();
    for (TLE_element& record : satellites_catalogue) {
        const SetIdentity key = identity_of(record);
        for (; next_set != sets.end() && identity_less(next_set->key, key); ++next_set) {
            if (!update_only) take(*next_set);
        }
        if (next_set != sets.end() && identity_equal(next_set->key, key)) {
            if (not_older(next_set->set, record)) {
                take(*next_set);
            } else {
                merged.push_back(std::move(record));
            }
            ++next_set;
        } else {
            merged.push_back(std::move(record));
        }
    }
    for (; next_set != sets.end(); ++next_set) {
        if (!update_only) take(*next_set);
    }
    satellites_catalogue = std::move(merged);
}

}  // namespace

bool tle_line_not_blank(const std::string& line) {
    return !trim(line).empty();
}

bool is_tle_line1(const std::string& line) {
    return has_shape(line, '1', line1_blanks);
}

bool is_tle_line2(const std::string& line) {
    return has_shape(line, '2', line2_blanks);
}

std::string tle_international_id(const TLE_element& e) {
    if (e.line1.size() < 17) return {};
    const std::string_view line(e.line1);
    const std::int32_t y = decimal_int(line.substr(9, 2));
    const std::int32_t n = decimal_int(line.substr(11, 3));
    const std::int32_t year = y >= 57 ? y + 1900 : y + 2000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%03d", year, n);
    return trim(text + e.line1.substr(14, 3));
}

std::string tle_catalog_number(const TLE_element& e) {
    if (e.line1.size() < 7) return {};
    return trim(e.line1.substr(2, 5));
}

std::string satellite_identity(const TLE_element& e) {
    return tle_international_id(e) + '\n' + number_key(e);
}

bool less_international_id(const TLE_element& a, const TLE_element& b) {
    return identity_less(identity_of(a), identity_of(b));
}

bool equal_international_id(const TLE_element& a, const TLE_element& b) {
    return identity_equal(identity_of(a), identity_of(b));
}

bool is_empty_element(const TLE_element& e) {
    return e.name.empty() && e.line1.empty() && e.line2.empty();
}

void clear_satellites() {
    satellites_catalogue.clear();
    satellites_catalogue.shrink_to_fit();
    sort_satellites_index();
}

void remove_empty_elements() {
    std::erase_if(satellites_catalogue, is_empty_element);
    satellites_catalogue.shrink_to_fit();
    sort_satellites_index();
}

bool save_satellites_file() {
    return save_file_replacing(satellites_file_name, [](std::ostream& out) {
        for (const TLE_element& e : satellites_catalogue) {
            out << e.name << "\r\n" << e.line1 << "\r\n" << e.line2 << "\r\n";
        }
        return out.good();
    });
}

bool compare_index_name_asc(std::int32_t a, std::int32_t b) {
    return key_less(name_key(a), name_key(b));
}
bool compare_index_catalog_asc(std::int32_t a, std::int32_t b) {
    return key_less(catalog_key(a), catalog_key(b));
}
bool compare_index_international_id_asc(std::int32_t a, std::int32_t b) {
    return key_less(international_id_key(a), international_id_key(b));
}
bool compare_index_name_desc(std::int32_t a, std::int32_t b) {
    return key_less(name_key(b), name_key(a));
}
bool compare_index_catalog_desc(std::int32_t a, std::int32_t b) {
    return key_less(catalog_key(b), catalog_key(a));
}
bool compare_index_international_id_desc(std::int32_t a, std::int32_t b) {
    return key_less(international_id_key(b), international_id_key(a));
}

void sort_satellites_index() {
    satellites_index.clear();
    satellites_index.shrink_to_fit();
    const auto count = static_cast<std::int32_t>(satellites_catalogue.size());
    satellites_index.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) satellites_index.push_back(i);
    bool (*compare)(std::int32_t, std::int32_t) = nullptr;
    switch (satellites_sort_column) {
        case 0:
            compare = satellites_sort_ascending ? compare_index_name_asc : compare_index_name_desc;
            break;
        case 1:
            compare =
                satellites_sort_ascending ? compare_index_catalog_asc : compare_index_catalog_desc;
            break;
        case 2:
            compare = satellites_sort_ascending ? compare_index_international_id_asc
                                                : compare_index_international_id_desc;
            break;
        default:
            return;
    }
    std::sort(satellites_index.begin(), satellites_index.end(), compare);
}

int import_tle_file(const std::string& path, bool clear, bool update_only,
                    std::vector<TLE_element>* lossy_names) {
    if (lossy_names != nullptr) lossy_names->clear();
    const auto file = platform::open_input_file(path);
    if (!file) return tle_import_not_opened;
    TextLineReader reader(*file, longest_tle_line);
    std::vector<ReadSet> sets;
    switch (read_sets(reader, Names::latin1_or_utf8, sets)) {
        case FileEnd::malformed:
            return tle_import_malformed;
        case FileEnd::failed:
            // What was read before a read error is not the file.
            return tle_import_not_opened;
        case FileEnd::whole:
        case FileEnd::cut:
            break;
    }
    // A file with no set at all (an error page, an empty download) must not
    // empty the catalogue as if it were a load of nothing.
    if (sets.empty()) return tle_import_malformed;
    if (clear) clear_satellites();
    merge_into_catalogue(ordered_unique(std::move(sets)), update_only, lossy_names);
    sort_satellites_index();
    return tle_import_done;
}

bool load_satellites_file() {
    clear_satellites();
    if (!platform::file_exists(satellites_file_name)) return true;
    std::vector<ReadSet> sets;
    bool whole = false;
    if (const auto file = platform::open_input_file(satellites_file_name)) {
        TextLineReader reader(*file, longest_tle_line);
        whole = read_sets(reader, Names::latin1, sets) == FileEnd::whole;
    }
    merge_into_catalogue(ordered_unique(std::move(sets)), false, nullptr);
    sort_satellites_index();
    return whole;
}
