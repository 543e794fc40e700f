/*
 * Checks check_fixed_columns and parse_fixed_columns against small code tables ended by nullptr,
 * where each code is a letter and a width. For the same text, each test looks at whether the line
 * fits and at what the parser stores in the typed places it is given, one place per reading code.
 * A failing check does not stop the parser: it still stores what the field's leading part reads.
 * Further tests cover skips and jumps, NUL bytes, short lines, places of the wrong type and the
 * decimal conversions underneath.
 */
#include "text/fixed_columns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "text/decimal_text.h"
#include "text/unset_value.h"

namespace {

// What the J and j codes store for a blank field, as the cases below expect.
constexpr std::int32_t missing_int = std::numeric_limits<std::int32_t>::min();

// Comparing bit patterns makes each expected value match exactly, even one that is not equal to
// itself under ==, and tells 0.0 from -0.0.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// One field, its code, what the check says and what the parser stores.
struct DoubleCase {
    const char* code;
    const char* field;
    bool fits;
    double value;
};

TEST(FixedColumnsTest, FloatingPointCodes) {
    const DoubleCase cases[] = {
        {"F6", " 1.5  ", true, 1.5},          {"F6", "-2.5e1", true, -25.0},
        {"F6", "+3    ", true, 3.0},          {"F6", "      ", false, unset_value},
        {"F6", "  x   ", false, unset_value}, {"F6", "1.5x  ", false, 1.5},
        {"F6", "1 2   ", false, 1.0},         {"D6", " 0.25 ", true, 0.25},
        {"D6", "      ", false, unset_value}, {"f6", "      ", true, unset_value},
        {"f6", " 7    ", true, 7.0},          {"f6", " abc  ", false, unset_value},
        {"d6", "      ", true, unset_value},  {"L6", "0.1   ", true, 0.1},
        {"L6", "      ", false, unset_value}, {"l6", "      ", true, unset_value},
        {"E6", "      ", false, 0.0},         {"E6", " 2.0  ", true, 2.0},
        {"e6", "      ", true, 0.0},          {"M6", "      ", false, 0.0},
        {"M6", "-0.5  ", true, -0.5},         {"m6", "      ", true, 0.0},
    };
    for (const auto& c : cases) {
        const char* table[] = {c.code, nullptr};
        EXPECT_EQ(check_fixed_columns(c.field, table), c.fits) << c.code << " '" << c.field << "'";
        // No case expects 99.0, so a field that stored nothing would fail the comparison.
        double out = 99.0;
        parse_fixed_columns(c.field, table, {&out});
        EXPECT_EQ(bits(out), bits(c.value)) << c.code << " '" << c.field << "' gave " << out;
    }
}

struct IntCase {
    const char* code;
    const char* field;
    bool fits;
    std::int32_t value;
};

TEST(FixedColumnsTest, IntegerAndSignCodes) {
    const IntCase cases[] = {
        {"I4", "  12", true, 12},
        {"I4", " -12", true, -12},
        {"I4", "+7  ", true, 7},
        {"I4", "    ", false, 0},
        {"I4", "1.5 ", false, 1},
        {"I4", "  x ", false, 0},
        {"i4", "    ", true, 0},
        {"i4", " 3  ", true, 3},
        {"i4", "3e1 ", false, 3},
        {"J4", "2024", true, 2024},
        {"J4", "    ", false, missing_int},
        {"J4", " 0  ", true, 0},
        {"j4", "    ", true, missing_int},
        {"j4", "  -1", true, -1},
        {"S2", "+-", false, -1},
        {"S2", " -", true, -1},
        {"S2", "+ ", true, 1},
        {"S2", "  ", true, 1},
        {"S2", "--", false, -1},
        {"S2", "1-", false, -1},
    };
    for (const auto& c : cases) {
        const char* table[] = {c.code, nullptr};
        EXPECT_EQ(check_fixed_columns(c.field, table), c.fits) << c.code << " '" << c.field << "'";
        std::int32_t out = 99;
        parse_fixed_columns(c.field, table, {&out});
        EXPECT_EQ(out, c.value) << c.code << " '" << c.field << "'";
    }
}

// A copies the field's bytes whatever they are and adds a terminating NUL, so A5 needs six chars.
// The lowercase a fails the check on a byte above ASCII and stores nothing.
TEST(FixedColumnsTest, TextCodes) {
    const char* text_table[] = {"A5", nullptr};
    char text[6] = "zzzzz";
    parse_fixed_columns(" ab \xC3", text_table, {text});
    EXPECT_STREQ(text, " ab \xC3");
    EXPECT_TRUE(check_fixed_columns(" ab \xC3", text_table));

    const char* ascii_table[] = {"a3", "I1", nullptr};
    EXPECT_TRUE(check_fixed_columns("abc1", ascii_table));
    EXPECT_FALSE(
        check_fixed_columns("a\xC3"
                            "c1",
                            ascii_table));
    // The 'a' field takes its place and ignores it: the int goes to the next.
    std::int32_t ignored = 5, value = 0;
    parse_fixed_columns("abc7", ascii_table, {&ignored, &value});
    EXPECT_EQ(ignored, 5);
    EXPECT_EQ(value, 7);

    // A text place smaller than its field keeps what fits, never more.
    char small[3] = {'x', 'x', 'x'};
    // Three chars hold two field bytes and the NUL, so "abcde" leaves "ab".
    parse_fixed_columns("abcde", text_table, {std::span<char>(small)});
    EXPECT_STREQ(small, "ab");
}

TEST(FixedColumnsTest, SkipsJumpsAndPlaces) {
    // X skips, P jumps (also backwards), unknown letters and null places skip
    // their field but still take a place.
    const char* table[] = {"I2", "X1", "F3", "P2", "I1", "Q2", "P9", "I1", "P1", "A2", nullptr};
    // Trace: I2 reads 12, X1 skips column 3, F3 reads 3.5, P2 goes back to column 2 where I1 reads
    // 2, and Q2 passes columns 3-4 leaving 42. P9 moves to column 9 where I1 reads 9, and P1
    // returns to column 1 where A2 reads "12". X and P take no place.
    const std::string line = "12 3.5QQ9";
    EXPECT_TRUE(check_fixed_columns(line, table));
    std::int32_t a = 0, b = 0, c = 0, unknown = 42;
    double f = 0.0;
    char text[3] = {};
    parse_fixed_columns(line, table, {&a, &f, &b, &unknown, &c, text});
    EXPECT_EQ(a, 12);
    EXPECT_EQ(f, 3.5);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(unknown, 42);
    EXPECT_EQ(c, 9);
    EXPECT_STREQ(text, "12");

    double skipped = 1.0;
    std::int32_t after = 0;
    // The null place takes I2, so 3.5 lands in skipped and the I1 after P2 lands in after.
    parse_fixed_columns(line, table, {nullptr, &skipped, &after});
    EXPECT_EQ(skipped, 3.5);
    EXPECT_EQ(after, 2);
}

// The table reads only columns 1-6, 8-15, 59-68 and, going back with P17, column 17: year, month,
// day, MJD, the value at 59 and the one-character flag.
const char* const finals_table[] = {"I2",  "I2",  "I2",  "P8", "F8",
                                    "P59", "F10", "P17", "A1", nullptr};
const std::string finals_line =
    "92 1 1 48622.00 I  0.182987 0.000672  0.168775 0.000345  I-0.1251659 0.0000207  "
    "1.8335 0.0201  I    -9.302    0.159    -5.064    0.322   .182400   .170900  -.1253000 "
    "   -9.503    -4.946  ";

TEST(FixedColumnsTest, FinalsLineTable) {
    std::int32_t yy = 0, mm = 0, dd = 0;
    double mjd = 0.0, ut1 = 0.0;
    char flag[2] = {};
    parse_fixed_columns(finals_line, finals_table, {&yy, &mm, &dd, &mjd, &ut1, flag});
    EXPECT_EQ(yy, 92);
    EXPECT_EQ(mm, 1);
    EXPECT_EQ(dd, 1);
    EXPECT_EQ(mjd, 48622.0);
    EXPECT_EQ(ut1, -0.1251659);
    EXPECT_STREQ(flag, "I");
}

// A NUL, as a crash leaves in a file, spoils the field it stands in and no
// other: the columns after it read as they are.
TEST(FixedColumnsTest, ANulSpoilsOnlyItsOwnField) {
    // Column 10 lies inside the F8 field at 8-15. Columns 18, 30, 58 and 100 lie outside every
    // field the table reads.
    for (const std::size_t column : {10, 18, 30, 58, 100}) {
        std::string line = finals_line;
        line[column - 1] = '\0';
        std::int32_t yy = 0, mm = 0, dd = 0;
        double mjd = 0.0, ut1 = 0.0;
        char flag[2] = {};
        parse_fixed_columns(line, finals_table, {&yy, &mm, &dd, &mjd, &ut1, flag});
        EXPECT_EQ(yy, 92) << column;
        EXPECT_EQ(ut1, -0.1251659) << column;
        EXPECT_STREQ(flag, "I") << column;
        // Column 10 lies in the MJD field: only that field reads short.
        EXPECT_EQ(mjd, column == 10 ? 48.0 : 48622.0) << column;
    }
    // A NUL inside a field is no part of a number.
    const char* table[] = {"I2", "F4", "I2", nullptr};
    // F4 covers the NUL and "5.1", which gives 0.0 and fails the check. The last I2 still reads
    // "34" from its own columns.
    const std::string line("12\0005.134", 8);  // "12", NUL, "5.134"
    EXPECT_FALSE(check_fixed_columns(line, table));
    std::int32_t before = 0, after = 0;
    double spoiled = 1.0;
    parse_fixed_columns(line, table, {&before, &spoiled, &after});
    EXPECT_EQ(before, 12);
    EXPECT_EQ(spoiled, 0.0);
    EXPECT_EQ(after, 34);
}

TEST(FixedColumnsTest, ShortLinesReadAsBlanks) {
    // Columns past the end count as blanks: nothing is read beyond the line.
    const char* table[] = {"I2", "f4", "j4", "A3", nullptr};
    const std::string line("12", 2);
    // f, j and A all accept blank columns, so here the line fits and A3 is filled with three
    // blanks. The F4 of needs_number is what makes the same short line fail.
    EXPECT_TRUE(check_fixed_columns(line, table));
    std::int32_t i = 0, j = 0;
    double f = 0.0;
    char text[4] = "xyz";
    parse_fixed_columns(line, table, {&i, &f, &j, text});
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(is_unset_value(f));
    EXPECT_EQ(j, missing_int);
    EXPECT_STREQ(text, "   ");
    const char* needs_number[] = {"I2", "F4", nullptr};
    EXPECT_FALSE(check_fixed_columns("12", needs_number));
}

// Each place must have the type its code writes; a place of another type keeps its value.
TEST(FixedColumnsTest, WrongKindOfPlaceStoresNothing) {
    const char* table[] = {"F4", "I2", "A2", nullptr};
    std::int32_t not_a_double = 7;
    double not_an_int = 1.0;
    double not_text = 2.0;
    parse_fixed_columns("1.25 3ab", table, {&not_a_double, &not_an_int, &not_text});
    EXPECT_EQ(not_a_double, 7);
    EXPECT_EQ(not_an_int, 1.0);
    EXPECT_EQ(not_text, 2.0);
    // Too few places: the fields without one are skipped.
    double only = 0.0;
    parse_fixed_columns("1.25 3ab", table, {&only});
    EXPECT_EQ(only, 1.25);
}

// Leading blanks are skipped, and reading stops at the first character that cannot continue the
// number, a comma included; a text with no digits gives 0. Integers outside int32 clamp to its
// limits, while doubles overflow to infinity and underflow to 0.0.
TEST(DecimalTextTest, ConversionsIgnoreTheLocale) {
    EXPECT_EQ(decimal_int("  -42x"), -42);
    EXPECT_EQ(decimal_int("+5"), 5);
    EXPECT_EQ(decimal_int("x5"), 0);
    EXPECT_EQ(decimal_int("99999999999"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(decimal_int("-99999999999"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(decimal_double(" 1.5,7"), 1.5);
    EXPECT_EQ(decimal_double("-.5"), -0.5);
    EXPECT_EQ(decimal_double("1."), 1.0);
    EXPECT_EQ(decimal_double("+-1"), 0.0);
    EXPECT_EQ(decimal_double("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(decimal_double("1e-400"), 0.0);
    EXPECT_EQ(decimal_double_extended("0.1"), 0.1);
}

}  // namespace
