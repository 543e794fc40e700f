/*
 * Reads versions from dotted text, compares them part by part and formats them back. read_number
 * gives each part: it skips leading white space, takes an optional sign, reads digits and
 * saturates at 32 bits. parse_firmware_version applies it at the start of the text and after the
 * first and second '.'. Comparison goes major, then minor, then build.
 */
#include "firmware_version.h"

#include <cstdio>
#include <cstring>

namespace {

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::uint32_t read_number(const char* text) {
    while (is_white_space(*text)) ++text;
    bool negative = false;
    // Example: "-1" reads magnitude 1 and returns 0u - 1, which is 4294967295.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::uint64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*text - '0');
        // Capping one above UINT32_MAX keeps a long run of digits from overflowing the 64-bit
        // magnitude while still marking it as too large.
        if (magnitude > UINT32_MAX) magnitude = UINT32_MAX + std::uint64_t{1};
    }
    // The cap applies before the sign, so a too-large negative number also gives UINT32_MAX.
    if (magnitude > UINT32_MAX) return UINT32_MAX;
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

}  // namespace

int compare_firmware_versions(const firmware_version& a, const firmware_version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.build != b.build) return a.build < b.build ? -1 : 1;
    return 0;
}

bool operator<(const firmware_version& a, const firmware_version& b) {
    return compare_firmware_versions(a, b) < 0;
}

bool operator<=(const firmware_version& a, const firmware_version& b) {
    return compare_firmware_versions(a, b) <= 0;
}

bool operator>=(const firmware_version& a, const firmware_version& b) {
    return compare_firmware_versions(a, b) >= 0;
}

firmware_version parse_firmware_version(const char* text) {
    firmware_version version(read_number(text), 0, 0);
    // The points are found anywhere in the text. "2.9.16" gives 2, 9, 16; "2" gives 2.0.0; "v2.9"
    // gives major 0, because no digits come first, and minor 9.
    const char* first_point = std::strchr(text, '.');
    if (first_point == nullptr) return version;
    version.minor = read_number(first_point + 1);
    const char* second_point = std::strchr(first_point + 1, '.');
    if (second_point != nullptr) version.build = read_number(second_point + 1);
    return version;
}

std::string firmware_version_to_string(const firmware_version& version) {
    // Each %d takes at most 11 characters, so "major.minor.build" needs at most 35 bytes plus the
    // null.
    char text[40];
    int length = std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(version.major),
                               static_cast<int>(version.minor));
    // Example: 2.9.0 is written as "2.9", while 2.9.16 becomes "2.9.16".
    if (version.build != 0) {
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%d",
                      static_cast<int>(version.build));
    }
    return text;
}
