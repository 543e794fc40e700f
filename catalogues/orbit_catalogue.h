#pragma once
// The comet and asteroid catalogues: the two tables in memory and their
// binary files "comet.dat" and "asteroid.dat", which the controller receives
// byte for byte. A file is an 11-byte tag, a 32-bit record count and the
// records; a record is the name and the designation, each with its NUL, then
// a flags byte and the fixed fields, all little-endian without gaps.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "text/unset_value.h"

// One catalogue record, comet or asteroid.
struct ORBIT_element {
    std::int32_t number = 0;  // catalogue number; 0 = unnumbered
    char designation[16] = {};
    char name[64] = {};
    double perihelion_argument = 0.0;  // radians
    double ascending_node = 0.0;       // radians
    double inclination = 0.0;          // radians
    double semi_major_axis = 0.0;      // AU; q for a comet with e >= 1
    double eccentricity = 0.0;
    double mean_anomaly = 0.0;  // radians at epoch (0 for comets)
    double epoch = 0.0;         // Julian Date; a comet's time of perihelion
    std::uint32_t kind = 0;     // comet_kind or asteroid_kind
    float magnitude_h = 0.0f;
    float magnitude_g = 0.0f;  // G for asteroids, K for comets
    double osculation_epoch = unset_value;
    double spare = unset_value;  // not used here; kept and written back
    bool flag = false;           // not used here; kept and written back
};

// The records keep angles in radians; the MPC files and the edit dialogs give
// them in degrees.
inline constexpr double radians_to_degrees = 57.29577951308232;
inline constexpr double degrees_to_radians = 0.017453292519943295;

inline constexpr std::uint32_t comet_kind = 1;
inline constexpr std::uint32_t asteroid_kind = 0;

inline constexpr const char* comet_file_name = "comet.dat";
inline constexpr const char* asteroid_file_name = "asteroid.dat";

// The two catalogues, empty at start. Loads replace them, the importers
// refill them, the windows append and delete in place.
extern std::vector<ORBIT_element> comet_table;
extern std::vector<ORBIT_element> asteroid_table;

// Sort the table by its order, then write it to path (the default file when
// path is null). The file is replaced only by a complete new one: a failed
// write leaves the old file as it was. True when the file was written; the
// caller says what a failure means to the user.
bool save_comets(const char* path = nullptr);
bool save_asteroids(const char* path = nullptr);

// Replace the table by the file's records, sorted; 0 on success, -1 on any
// failure. A missing file, a wrong tag or no room for the count leave the old
// table; a failure after the count (a truncated record, a string longer than
// its field, a count the file cannot hold) leaves the table empty.
std::int32_t load_comets(const char* path = nullptr);
std::int32_t load_asteroids(const char* path = nullptr);

// The records of a catalogue file as far as they could be read, sorted, and
// whether that was the whole file. A file that cannot be opened, has another
// tag or is cut off or damaged anywhere is not whole; records then holds the
// records read whole before the fault (none when it lies before the first).
struct OrbitFileRead {
    std::vector<ORBIT_element> records;
    bool whole = false;
};
OrbitFileRead read_comet_file(const char* path);
OrbitFileRead read_asteroid_file(const char* path);

void write_orbit_records(std::span<const ORBIT_element> records, std::ostream& out);
// 0 when every record was read whole; 1 at the first short or oversized one.
int read_orbit_records(std::span<ORBIT_element> records, std::istream& in);

// Reads bytes into buffer up to and including the first NUL; at the end of
// the stream it ends what it has with a NUL. False when the text does not fit
// the buffer: the buffer then holds as much as fits, NUL-terminated.
bool read_cstring(std::span<char> buffer, std::istream& in);

// Three-way orders of the tables: comets by designation, then name;
// asteroids by number (0 after all others), then name; texts without regard
// to ASCII case.
std::int32_t compare_comets(const ORBIT_element& a, const ORBIT_element& b);
std::int32_t compare_asteroids(const ORBIT_element& a, const ORBIT_element& b);

// Removes trailing, then leading blanks (0x20 only) of text in place.
void trim_blanks(char* text);
