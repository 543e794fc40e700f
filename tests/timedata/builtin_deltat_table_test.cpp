/*
 * Checks the built-in Delta T table text line by line: CR LF endings, five heading lines that
 * begin with a quote, then 618 rows of 32 characters each. Each row holds a 13-character year,
 * nine blanks and a %10.4f value. The years must follow the layout expected_years builds and rise
 * strictly, a few telling rows must hold exact texts, and the 1893 row must be the only one as low
 * as -6.64.
 */
#include "timedata/builtin_deltat_table.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct row {
    std::string text;
    double year;
    double delta_t;
};

// Independent of the process locale, which the test's application object sets.
double number(const std::string& text) {
    // from_chars takes no leading blanks, so they are skipped first.
    const auto start = text.find_first_not_of(' ');
    double value = 0.0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

// A last piece without CR LF fails the test and is left out.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The years of the table by its layout: 50-year steps to 1600, 10-year steps
// to 1640, yearly to 1972, then monthly with the year cut after 8 decimals.
std::vector<std::string> expected_years() {
    std::vector<std::string> years;
    char buffer[32];
    // %13d right-aligns in 13 characters and the last four are kept, so -500 gives "-500.00000000"
    // and 1600 gives "1600.00000000".
    const auto add_whole = [&](int y) {
        std::snprintf(buffer, sizeof buffer, "%13d", y);
        years.push_back(std::string(buffer).substr(9) + ".00000000");
    };
    for (int y = -500; y <= 1600; y += 50) add_whole(y);
    for (int y = 1610; y <= 1640; y += 10) add_whole(y);
    for (int y = 1641; y <= 1972; ++y) add_whole(y);
    // Month k after 1972 in units of 1e-8 year, with integer division cutting the fraction: k = 1
    // adds 8333333 for "1972.08333333", and k = 239 gives "1991.91666666". The four loops give 43
    // + 4 + 332 + 239 = 618 years.
    for (std::int64_t k = 1; k <= 239; ++k) {
        const std::int64_t units = 1972LL * 100000000 + k * 100000000 / 12;
        std::snprintf(buffer, sizeof buffer, "%4lld.%08lld",
                      static_cast<long long>(units / 100000000),
                      static_cast<long long>(units % 100000000));
        years.push_back(std::string(13 - std::string(buffer).size(), ' ') + buffer);
    }
    return years;
}

TEST(BuiltinDeltatTableTest, LayoutBoundsAndTellingRows) {
    const auto lines = lines_of(builtin_deltat_table_text);
    ASSERT_EQ(lines.size(), 5U + 618U);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].front(), '\'') << lines[i];

    const auto years = expected_years();
    ASSERT_EQ(years.size(), 618U);
    std::vector<row> rows;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // 32 characters: the year in 0-12, blanks in 13-21 and the value in 22-31, which puts its
        // point at 27.
        ASSERT_EQ(line.size(), 32U) << line;
        EXPECT_EQ(line.substr(0, 13), years[i - 5]);
        EXPECT_EQ(line.substr(13, 9), std::string(9, ' ')) << line;
        // %10.4f: four decimals, right-aligned.
        EXPECT_EQ(line[27], '.') << line;
        rows.push_back({line, number(line.substr(0, 13)), number(line.substr(22))});
    }
    // The years must rise strictly, so no year repeats.
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_LT(rows[i - 1].year, rows[i].year) << rows[i].text;

    const struct {
        const char* year;
        const char* delta_t;
    } telling[] = {
        {"-500.00000000", "16800.0000"}, {"   0.00000000", "10600.0000"},
        {"1000.00000000", " 1600.0000"}, {"1600.00000000", "   98.0000"},
        {"1640.00000000", "   62.0000"}, {"1700.00000000", "    9.0740"},
        {"1800.00000000", "   13.7000"}, {"1893.00000000", "   -6.6400"},
        {"1900.00000000", "   -2.7200"}, {"1972.00000000", "   42.2272"},
        {"1991.91666666", "   58.2390"},
    };
    for (const auto& t : telling) {
        bool found = false;
        for (const auto& r : rows) {
            if (r.text.substr(0, 13) == t.year) {
                EXPECT_EQ(r.text.substr(22), t.delta_t) << t.year;
                found = true;
            }
        }
        EXPECT_TRUE(found) << t.year;
    }
    EXPECT_EQ(rows.back().text, "1991.91666666            58.2390");
    // Every other row lies above -6.64, so 1893 alone holds the table's smallest value.
    for (const auto& r : rows) {
        if (r.year != 1893.0) {
            EXPECT_GT(r.delta_t, -6.64) << r.text;
        }
    }
}

}  // namespace
