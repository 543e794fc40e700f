#pragma once
// Local file facts as the program needs them: sizes with -1 for a file that
// cannot be opened, last-write times as 64-bit file times (100 ns since
// 1601-01-01 UTC), and a rename that replaces its target safely.

#include <cstdint>
#include <string>

namespace platform {

// Size in bytes, or -1 when the file cannot be opened for reading.
std::int64_t file_size(const std::string& name);
// Last-write time as a file time, or 0 when the file cannot be opened.
std::uint64_t file_last_write_time(const std::string& name);
bool file_exists(const std::string& name);

struct FileAttributes {
    bool exists = false;
    bool directory = false;
    bool read_only = false;
};
FileAttributes file_attributes(const std::string& name);

// The folder that holds name, as an absolute path: what a message names for a
// file the user never chose, such as a scratch file in the current directory.
std::string absolute_folder_of(const std::string& name);

// Renames from over to, replacing to; the data is flushed to disk first so
// that a crash leaves either the old or the new file, never a torn one.
bool rename_replacing(const std::string& from, const std::string& to);

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};
// The last-write time in local calendar time; false when it cannot be read.
bool file_last_write_local_time(const std::string& name, LocalTime& out);

}  // namespace platform
