/*
 * Tests the two text helpers of the command-channel upload: escape_command_text, which turns a
 * chunk into text the command line can carry, and int_to_string, which gives decimal text.
 */
#include "link/command_channel_upload.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte with a meaning on the command line, including the escape character '^' itself, becomes
// '^' followed by a second byte; every other byte, high bytes included, passes through unchanged,
// and an empty chunk gives empty text.
TEST(EscapeCommandText, Table) {
    struct Case {
        Bytes chunk;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{'^'}, "^^"},
        {{'#'}, "^?"},
        {{0x00}, std::string("^\x80", 2)},
        {{'\r'}, "^\x81"},
        {{'\n'}, "^\x82"},
        {{':'}, "^\x83"},
        {{','}, "^\x84"},
        {{0x00, '#', '^'}, std::string("^\x80^?^^", 6)},
        {{'a', 0x80, 0xFF, '?', ' '}, "a\x80\xFF? "},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_command_text(c.chunk), c.text);
}

// Even a chunk of nothing but escaped bytes only doubles, so 512 bytes never need more than 1024
// characters; and no byte value escapes to text holding '#', ':', ',' or NUL.
TEST(EscapeCommandText, WorstChunkDoublesAndLeavesNoCommandCharacter) {
    const Bytes chunk(512, '#');
    const std::string text = escape_command_text(chunk);
    EXPECT_EQ(text.size(), 1024U);

    Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    const std::string escaped = escape_command_text(all);
    EXPECT_EQ(escaped.find_first_of(std::string("#:,\0", 4)), std::string::npos);
}

TEST(IntToString, Decimal) {
    EXPECT_EQ(int_to_string(0), "0");
    EXPECT_EQ(int_to_string(10240), "10240");
    EXPECT_EQ(int_to_string(-7), "-7");
    // INT_MIN is checked because its magnitude has no positive int counterpart.
    EXPECT_EQ(int_to_string(INT_MIN), "-2147483648");
}

}  // namespace
