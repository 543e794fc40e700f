#pragma once
// The satellite catalogue: element sets in two-line element (TLE) form, kept
// in ascending order of the international designator of line 1 with no two
// sets of the same designator, the display order of the satellites list, the
// file "satell.txt" (three-line sets, CR LF line ends) and the import of
// element-set files in two-line or three-line form. It is the logic half of
// the satellites window's unit (satellites_form), kept apart from the window
// so that a program can import element sets without any window.

#include <cstdint>
#include <string>
#include <vector>

// One satellite's element set as read: nothing trimmed or corrected.
// The name is Latin-1 text, as in "satell.txt" and on the controller.
struct TLE_element {
    std::string name;  // the name line, or the designator for a two-line set
    std::string line1;
    std::string line2;
};

inline constexpr const char* satellites_file_name = "satell.txt";

// The catalogue in ascending designator order, then catalogue number; no two
// sets have both the same designator and the same catalogue number.
extern std::vector<TLE_element> satellites_catalogue;
// Row r of the satellites list shows satellites_catalogue[satellites_index[r]].
extern std::vector<std::int32_t> satellites_index;
// Sort key of the list: 0 name, 1 catalogue number, 2 international designator.
extern std::int32_t satellites_sort_column;
extern bool satellites_sort_ascending;

// Results of import_tle_file.
inline constexpr int tle_import_done = 0;
inline constexpr int tle_import_not_opened = 1;
inline constexpr int tle_import_malformed = 2;

// Whether line holds a character other than the blank.
bool tle_line_not_blank(const std::string& line);
// Whether line has the shape of TLE line 1 or line 2 (length and the blanks
// between the fields; no checksum test).
bool is_tle_line1(const std::string& line);
bool is_tle_line2(const std::string& line);

// The international designator, such as "1998-067A"; empty when line 1 is too
// short to hold it.
std::string tle_international_id(const TLE_element& e);
// The satellite number of line 1 as text without outer blanks.
std::string tle_catalog_number(const TLE_element& e);

// What tells one satellite from another, as one text: its designator and its
// catalogue number.
std::string satellite_identity(const TLE_element& e);
// The catalogue's order: by designator, then by catalogue number; equal when
// both are equal.
bool less_international_id(const TLE_element& a, const TLE_element& b);
bool equal_international_id(const TLE_element& a, const TLE_element& b);
// Whether all three strings are empty: the mark of a record to be removed.
bool is_empty_element(const TLE_element& e);

void clear_satellites();
// Takes every emptied record out, keeping the others in order.
void remove_empty_elements();
// Writes "satell.txt"; the old file is replaced only by a complete new one.
// True when the file was written.
bool save_satellites_file();
// Rebuilds satellites_index from the catalogue in the chosen sort order.
void sort_satellites_index();

// Whether the record at catalogue position a goes before the one at b.
bool compare_index_name_asc(std::int32_t a, std::int32_t b);
bool compare_index_catalog_asc(std::int32_t a, std::int32_t b);
bool compare_index_international_id_asc(std::int32_t a, std::int32_t b);
bool compare_index_name_desc(std::int32_t a, std::int32_t b);
bool compare_index_catalog_desc(std::int32_t a, std::int32_t b);
bool compare_index_international_id_desc(std::int32_t a, std::int32_t b);

// Merges the element sets of the file at path into the catalogue. clear: the
// file's sets replace the catalogue; otherwise a set of a satellite already
// present replaces that record unless it is older (by the epoch of line 1),
// and the others are inserted unless update_only is set. Of several sets of
// one satellite in the file, the newest counts. Returns tle_import_done,
// tle_import_not_opened (also when a read error stops the reading) or
// tle_import_malformed (also for a line far longer than any element set); on
// the latter two nothing changes. A byte-order mark before the first line,
// and lines of nothing but blanks, tabs or CRs between sets, are passed over;
// a set cut off by the end of the file is dropped, and a file without any
// complete set counts as malformed.
// Names are stored in Latin-1, as "satell.txt" holds them: a name line that
// is valid UTF-8 is converted, each character without a Latin-1 form stored
// as "?"; any other name line is Latin-1 and kept as read, as is every ASCII
// one. lossy_names, when given, receives the sets taken into the catalogue
// whose names lost a character that way, in catalogue order.
int import_tle_file(const std::string& path, bool clear, bool update_only,
                    std::vector<TLE_element>* lossy_names = nullptr);

// Replaces the catalogue by the sets of "satell.txt", names in Latin-1 as
// written, as far as they can be read: a malformed set, a set cut off by the
// end of the file or a read error ends the reading and the sets before it are
// kept. False when the file could not be read whole; a missing file is an
// empty catalogue.
bool load_satellites_file();
