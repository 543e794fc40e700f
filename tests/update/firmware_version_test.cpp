/*
 * Checks how parse_firmware_version reads text into three unsigned fields and how
 * firmware_version_to_string writes them back. Blanks are skipped, and a field that isn't a number
 * reads as 0. Fields past the third and a trailing "#" are ignored, and an overflowing field reads
 * as 4294967295. The text form always shows major and minor, adds the build only when it is
 * nonzero, and writes each field as a signed 32-bit value, so 4294967295 appears as "-1".
 * Comparison orders major, then minor, then build, as unsigned numbers.
 */
#include "update/firmware_version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expect_version(const firmware_version& v, std::uint32_t major, std::uint32_t minor,
                    std::uint32_t build, const std::string& context) {
    // Context names the failing input, since all cases share one loop.
    EXPECT_EQ(v.major, major) << context;
    EXPECT_EQ(v.minor, minor) << context;
    EXPECT_EQ(v.build, build) << context;
}

TEST(FirmwareVersionTest, ParseAndTextForm) {
    const struct {
        std::string text;
        std::uint32_t major, minor, build;
        std::string written;
    } cases[] = {
        {"2.9.16", 2, 9, 16, "2.9.16"},
        {"2.9", 2, 9, 0, "2.9"},
        {"3", 3, 0, 0, "3.0"},
        {"", 0, 0, 0, "0.0"},
        {"2.x.5", 2, 0, 5, "2.0.5"},
        {"2.9.16#", 2, 9, 16, "2.9.16"},
        {"1.2.3.4", 1, 2, 3, "1.2.3"},
        {" 2. 14.\t14\r\n", 2, 14, 14, "2.14.14"},
        {"+7.-1.0", 7, 4294967295u, 0, "7.-1"},
        {"x.5", 0, 5, 0, "0.5"},
        {"4294967295.0.1", 4294967295u, 0, 1, "-1.0.1"},
        {"99999999999.2147483648", 4294967295u, 2147483648u, 0, "-1.-2147483648"},
        {"0.5.1", 0, 5, 1, "0.5.1"},
    };
    for (const auto& c : cases) {
        const firmware_version v = parse_firmware_version(c.text.c_str());
        expect_version(v, c.major, c.minor, c.build, c.text);
        // Each case also checks the text form, for example "3" reading as 3.0.0 and written "3.0".
        EXPECT_EQ(firmware_version_to_string(v), c.written) << c.text;
    }
    expect_version(firmware_version(), 0, 0, 0, "default");
    expect_version(firmware_version(4, 5, 6), 4, 5, 6, "triple");
}

// The field 4294967295 is written "-1" but compares above 65535, so ordering is unsigned despite
// the text form.
TEST(FirmwareVersionTest, ComparesMajorThenMinorThenBuildUnsigned) {
    const struct {
        firmware_version a, b;
        int result;
    } cases[] = {
        {{2, 14, 14}, {2, 9, 16}, 1},
        {{2, 9, 16}, {2, 9, 9}, 1},
        {{2, 9, 16}, {2, 9, 16}, 0},
        {{1, 99, 99}, {2, 0, 0}, -1},
        {{4294967295u, 0, 0}, {65535, 65535, 65535}, 1},
        {{0, 0, 4294967295u}, {0, 1, 0}, -1},
    };
    for (const auto& c : cases) {
        const std::string context =
            firmware_version_to_string(c.a) + " vs " + firmware_version_to_string(c.b);
        EXPECT_EQ(compare_firmware_versions(c.a, c.b), c.result) << context;
        // Swapping the operands must negate the result, and each operator must agree with the
        // three-way result.
        EXPECT_EQ(compare_firmware_versions(c.b, c.a), -c.result) << context;
        EXPECT_EQ(c.a < c.b, c.result < 0) << context;
        EXPECT_EQ(c.a <= c.b, c.result <= 0) << context;
        EXPECT_EQ(c.a >= c.b, c.result >= 0) << context;
    }
}

}  // namespace
