#pragma once
// Size and time of local files, and the current time, as the update needs
// them. File times count 100 ns intervals since 1601-01-01 00:00 UTC.

#include <cstdint>

// Size in bytes (the low 32 bits), or -1 when the file cannot be opened.
std::int32_t get_local_file_size(const char* name);
// Last-write time, or 0 when the file cannot be opened.
std::uint64_t get_local_file_time(const char* name);
// The current time (UTC).
std::uint64_t get_current_file_time();
