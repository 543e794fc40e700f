/*
 * Table tests of the small string helpers: trim, split_fields, split_tokens, string_before_any_of,
 * printf-style format_double with date_text, and is_number_text with its four switches and
 * explicit length.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

// Only spaces count as blanks: a tab or CR LF at either end stays, and inner runs are kept.
TEST(TrimTest, RemovesOnlyOuterBlanks) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},        {"   ", ""},  {" a b ", "a b"},     {"x\t", "x\t"},
        {"\tx ", "\tx"}, {"ab", "ab"}, {"  a  b  ", "a  b"}, {"a\r\n ", "a\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
}

// Without merge each separator starts a field, so a trailing one adds an empty field. Merge drops
// empty fields except a leading one and a quoted empty pair. With quotes, a separator inside
// quotes stays in its field, and keep also retains the quote marks; an unclosed quote runs to the
// end. A line end, even one inside quotes, ends the text.
TEST(SplitFieldsTest, TableOfLines) {
    const struct {
        std::string text;
        bool merge, quotes, keep;
        Fields out;
    } cases[] = {
        {"", false, true, false, {}},
        {"A;;B", false, true, false, {"A", "", "B"}},
        {"A;", false, true, false, {"A", ""}},
        {"A;;B", true, true, false, {"A", "B"}},
        {"A;", true, true, false, {"A"}},
        {";A", false, true, false, {"", "A"}},
        {";A", true, true, false, {"", "A"}},
        {"\"A;B\"", false, true, false, {"A;B"}},
        {"\"A;B\"", false, true, true, {"\"A;B\""}},
        {"\"A;B\"", false, false, false, {"\"A", "B\""}},
        {"\"A;B", false, true, false, {"A;B"}},
        {"e,d,,*", true, true, false, {"e", "d", "*"}},
        {"a,b\r\nc,d", true, true, false, {"a", "b"}},
        {"a,\"b\nc\",d", true, true, false, {"a", "b"}},
        {"x;;\"\";y", true, true, false, {"x", "", "y"}},
    };
    for (const auto& c : cases) {
        // The separator is ',' when the text holds one and ';' otherwise.
        EXPECT_EQ(split_fields(c.text, c.text.find(',') != std::string::npos ? ',' : ';', c.merge,
                               c.quotes, c.keep),
                  c.out)
            << c.text << " merge=" << c.merge << " quotes=" << c.quotes << " keep=" << c.keep;
    }
}

// Unlike split_fields, runs of separators and separators at either end give
// no empty tokens, and a line end is one more separator, not the end.
TEST(SplitTokensTest, TableOfLines) {
    // An empty separator set leaves the line whole. Characters outside the set stay in the tokens,
    // such as the blanks around md5 and the CR LF after 10.0, and a NUL is an ordinary character.
    const struct {
        std::string line, separators;
        Fields out;
    } cases[] = {
        {"", ",", {}},
        {",,\r\n", ",\r\n", {}},
        {"abc", ",", {"abc"}},
        {"abc", "", {"abc"}},
        {"a,b,,c", ",", {"a", "b", "c"}},
        {",a,", ",", {"a"}},
        {"fw,/d/fw, md5 ,*\r\n", ",\r\n", {"fw", "/d/fw", " md5 ", "*"}},
        {"KX1#1.0-2.0#3.1#\r\n", "#\r\n", {"KX1", "1.0-2.0", "3.1"}},
        {"  1972 1, 1 ,10.0\r\n", " ,", {"1972", "1", "1", "10.0\r\n"}},
        {"1972.0  42.2\r\nrest", " \n\r", {"1972.0", "42.2", "rest"}},
        {std::string("a\0b c", 5), " ", {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_tokens(c.line, c.separators), c.out) << c.line;
}

// Gives the text before the first character from the set, or the whole text when none occurs or
// the set is empty; a NUL may stand in either string.
TEST(StringBeforeAnyOfTest, TableOfCases) {
    const struct {
        std::string s, set, out;
    } cases[] = {
        {"abc#def", "#", "abc"},          {"abc#def", "x", "abc#def"},
        {"abc#def", "", "abc#def"},       {"#abc", "#", ""},
        {"1.2.3\r\n#", "\r\n#", "1.2.3"}, {std::string("ab\0cd", 5), std::string("\0", 1), "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(string_before_any_of(c.s, c.set), c.out) << c.s;
}

TEST(FormatDoubleTest, FollowsPrintf) {
    EXPECT_EQ(format_double(2451545.25, "%.6f"), "2451545.250000");
    EXPECT_EQ(format_double(-6.64, "%10.4f"), "   -6.6400");
    EXPECT_EQ(format_double(1972.0 + 1.0 / 12, "%13.8f"), "1972.08333333");
    // 1e300 under %f gives 301 integer digits, the point and six decimals.
    EXPECT_EQ(format_double(1e300, "%f").size(), 301u + 7u);
    // The year is padded to four characters, a minus sign included, as in -044.
    EXPECT_EQ(date_text(2016, 12, 31), "2016-12-31");
    EXPECT_EQ(date_text(0, 0, 0), "0000-00-00");
    EXPECT_EQ(date_text(-44, 3, 5), "-044-03-05");
}

// With every switch on, blanks may surround the number but not stand inside it, and a sign must
// touch the digits. A point needs a digit on one side, and an exponent needs digits of its own and
// takes no point.
TEST(IsNumberTextTest, AllSwitchesOn) {
    for (const char* ok :
         {"12", " +12 ", "-12", "1.5", ".5", "5.", "1e5", "1.5E-3", " -2.5e+10 "}) {
        EXPECT_TRUE(is_number_text(ok, static_cast<std::uint32_t>(std::string(ok).size()), true,
                                   true, true, true))
            << ok;
    }
    for (const char* bad : {"", "   ", "+", "-", ".", "1.2.3", "1e", "1e+", "1 2", "+ 5", "1x",
                            "\xb1", "1e5.0", "1 e5"}) {
        EXPECT_FALSE(is_number_text(bad, static_cast<std::uint32_t>(std::string(bad).size()), true,
                                    true, true, true))
            << bad;
    }
}

// sign allows a leading +, and a leading - only when minus is also on. Neither switch governs the
// exponent's sign, since 1.5e-3 passes with both off. point and exponent forbid their part when
// off.
TEST(IsNumberTextTest, SwitchesRestrictTheForm) {
    const struct {
        const char* text;
        bool sign, minus, point, exponent, expected;
    } cases[] = {
        {"+12", false, false, true, true, false},   {"-12", false, true, true, true, false},
        {"+12", true, false, true, true, true},     {"-12", true, false, true, true, false},
        {"12", true, true, false, true, true},      {"1.5", true, true, false, true, false},
        {"5.", true, true, false, true, false},     {"1e5", true, true, true, false, false},
        {"1.5e-3", false, false, true, true, true}, {"-1.5", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_number_text(c.text, static_cast<std::uint32_t>(std::string(c.text).size()),
                                 c.sign, c.minus, c.point, c.exponent),
                  c.expected)
            << c.text;
    }
}

// Only the first length characters are examined: "12x" at length 2 reads "12", and length 0 is no
// number.
TEST(IsNumberTextTest, LooksOnlyAtTheGivenLength) {
    EXPECT_TRUE(is_number_text("12x", 2, true, true, true, true));
    EXPECT_FALSE(is_number_text("12", 0, true, true, true, true));
    EXPECT_TRUE(is_number_text("1.5e", 3, true, true, true, true));
}

}  // namespace
