#pragma once
// Firmware versions: three numbers compared in the order major, minor, build,
// read from dotted text and written back as "major.minor[.build]".

#include <cstdint>
#include <string>

struct firmware_version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;

    constexpr firmware_version() = default;
    constexpr firmware_version(std::uint32_t major_number, std::uint32_t minor_number,
                               std::uint32_t build_number)
        : major(major_number), minor(minor_number), build(build_number) {}
};

// -1 when a is lower than b, 0 when equal, 1 when a is higher.
int compare_firmware_versions(const firmware_version& a, const firmware_version& b);

bool operator<(const firmware_version& a, const firmware_version& b);
bool operator<=(const firmware_version& a, const firmware_version& b);
bool operator>=(const firmware_version& a, const firmware_version& b);

// Major from the start of text, minor after the first '.', build after the
// next '.'; a part without digits is 0, anything after the build is ignored.
// A negative number is kept as its 32-bit two's complement; one too large
// for 32 bits is taken as 4294967295.
firmware_version parse_firmware_version(const char* text);

// "%d.%d", and ".%d" when build is not 0 (numbers as signed 32-bit values).
std::string firmware_version_to_string(const firmware_version& version);
