#include "timedata/utc_conversion.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/testing/failing_input_files.h"
#include "test_data.h"
#include "timedata/builtin_deltat_table.h"
#include "timedata/utc_bin.h"

namespace {

constexpr std::size_t builtin_rows = 618;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether anything stands at path, a link to nowhere included.
bool on_disk(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

double number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// tai-utc.dat read by its blank-separated words, not by columns.
struct span_line {
    int year, month, day;
    double tai_utc, mjd0, rate;
};
std::vector<span_line> parse_tai_utc(const std::string& text) {
    static const std::string months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    std::vector<span_line> spans;
    for (const auto& line : lines_of(text)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.size() < 14) continue;
        std::string mjd0 = w[11];
        mjd0.pop_back();  // "37300.)"
        spans.push_back(
            {static_cast<int>(number(w[0])), static_cast<int>(months.find(w[1]) / 3 + 1),
             static_cast<int>(number(w[2])), number(w[6]), number(mjd0), number(w[13])});
    }
    return spans;
}

double whole_seconds_on(const std::vector<span_line>& spans, int y, int m, int d) {
    double seconds = 0.0;
    for (const auto& s : spans) {
        if (std::make_tuple(s.year, s.month, s.day) <= std::make_tuple(y, m, d))
            seconds = std::floor(s.tai_utc);
    }
    return seconds;
}

// Every fifth complete finals line up to the first without UT1 - UTC.
struct finals_line {
    int year, month, day;
    double mjd, ut1_utc;
    char flag;
};
std::vector<finals_line> used_finals_lines(const std::string& text) {
    std::vector<finals_line> used;
    std::size_t start = 0;
    for (int n = 1;; ++n) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (n % 5 != 0) continue;
        if (line.size() < 61 || line[60] == ' ') break;
        const double mjd = number(line.substr(7, 8));
        used.push_back({static_cast<int>(number(line.substr(0, 2))) + (mjd > 51543.0 ? 2000 : 1900),
                        static_cast<int>(number(line.substr(2, 2))),
                        static_cast<int>(number(line.substr(4, 2))), mjd,
                        number(line.substr(58, 10)), line[16]});
    }
    return used;
}

class UtcConversionTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string span_path() const { return path("___user_utc.dat"); }
    std::string deltat_path() const { return path("___user_deltat.dat"); }
    std::string output_path() const { return path("___user_utc.bin.temp"); }
    // The conversion's own files still on disk, by name.
    std::string files_left() const {
        std::string left;
        for (const auto& file : {span_path(), deltat_path(), output_path()}) {
            if (on_disk(file)) left += file + " ";
        }
        return left;
    }

    std::string convert(const std::string& finals, const std::string& tai_utc) {
        return convert_utc_files(finals, tai_utc, span_path(), deltat_path(), output_path());
    }
    // Writes the two inputs into the temporary folder first.
    std::string convert_texts(const std::string& finals_text, const std::string& tai_utc_text) {
        write_file(path("finals.data"), finals_text);
        write_file(path("tai-utc.dat"), tai_utc_text);
        return convert(path("finals.data"), path("tai-utc.dat"));
    }

    QTemporaryDir dir_;
};

std::string sample_path(const std::string& name) {
    return test_data_path("timedata/" + name);
}
std::string sample(const std::string& name) {
    return read_file(sample_path(name));
}

// A finals.data line of 187 characters with the fields the conversion reads.
// Numbers are given as text, so the process locale plays no part.
std::string synthetic_finals_line(int yy, int mm, int dd, int mjd, char flag, const char* ut1_utc) {
    char head[80];
    std::snprintf(head, sizeof head, "%02d%2d%2d %5d.00 %c", yy, mm, dd, mjd, flag);
    std::string line = head;
    line.resize(58, ' ');
    line += std::string(ut1_utc);
    line.resize(187, ' ');
    return line + "\n";
}

std::string four_filler_lines() {
    std::string text;
    for (int i = 0; i < 4; ++i) text += std::string(187, ' ') + "\n";
    return text;
}

// The published files convert; every used line's DeltaT is TAI - UTC + 32.184
// - (UT1 - UTC), the spans are those of tai-utc.dat, and the output reads back
// with the fitted coefficients.
TEST_F(UtcConversionTest, CurrentFilesConvertAndReadBack) {
    for (const char* finals_name :
         {"finals2000A.data.1992-head", "finals2000A.data.2012-leap",
          "finals.data.1992-truncated-fragment", "finals.data.2014-head-crlf"}) {
        SCOPED_TRACE(finals_name);
        ASSERT_EQ(convert(sample_path(finals_name), sample_path("tai-utc.dat")), "");
        const auto conv = load_utc_bin(output_path().c_str());
        ASSERT_NE(conv, nullptr);

        const auto spans = parse_tai_utc(sample("tai-utc.dat"));
        ASSERT_EQ(conv->utc_spans.size(), spans.size());
        ASSERT_EQ(spans.size(), 41U);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(conv->utc_spans[i].year, spans[i].year);
            EXPECT_EQ(conv->utc_spans[i].month, spans[i].month);
            EXPECT_EQ(conv->utc_spans[i].day, spans[i].day);
            EXPECT_NEAR(conv->utc_spans[i].tai_utc, spans[i].tai_utc, 5e-7);
            EXPECT_EQ(conv->utc_spans[i].mjd0,
                      spans[i].rate == 0.0 ? 0.0F : static_cast<float>(spans[i].mjd0));
            EXPECT_NEAR(conv->utc_spans[i].rate, spans[i].rate, 1e-9);
        }

        const auto used = used_finals_lines(sample(finals_name));
        ASSERT_GE(used.size(), 5U);
        ASSERT_EQ(conv->deltat_table.size(), builtin_rows + used.size());
        EXPECT_EQ(conv->deltat_table[0].year, -500.0F);
        EXPECT_EQ(conv->deltat_table[0].delta_t, 16800.0F);
        EXPECT_EQ(conv->deltat_table[10].year, 0.0F);
        EXPECT_EQ(conv->deltat_table[10].delta_t, 10600.0F);
        TIME_date last_observed;
        for (std::size_t i = 0; i < used.size(); ++i) {
            const auto& u = used[i];
            const auto& row = conv->deltat_table[builtin_rows + i];
            EXPECT_NEAR(row.delta_t,
                        whole_seconds_on(spans, u.year, u.month, u.day) + 32.184 - u.ut1_utc, 1e-4);
            EXPECT_NEAR(row.year, (u.mjd - 51544.5) / 365.25 + 2000.0, 2e-4);
            if (u.flag == 'I')
                last_observed = {u.year, static_cast<std::uint16_t>(u.month),
                                 static_cast<std::uint16_t>(u.day)};
        }
        EXPECT_EQ(conv->last_observation.year, last_observed.year);
        EXPECT_EQ(conv->last_observation.month, last_observed.month);
        EXPECT_EQ(conv->last_observation.day, last_observed.day);

        // The coefficients: a fixed, then the least-squares line through the
        // last twelve rows with the curvature taken off.
        EXPECT_EQ(conv->deltat_a, 0.003);
        double s1 = 0, s2 = 0, sz = 0, sxz = 0;
        for (std::size_t i = conv->deltat_table.size() - 12; i < conv->deltat_table.size(); ++i) {
            const double x = conv->deltat_table[i].year;
            const double z = conv->deltat_table[i].delta_t - 0.003 * x * x;
            s1 += x, s2 += x * x, sz += z, sxz += x * z;
        }
        const double d = 12 * s2 - s1 * s1;
        EXPECT_NEAR(conv->deltat_b, (12 * sxz - s1 * sz) / d, 1e-9 * std::fabs(conv->deltat_b));
        EXPECT_NEAR(conv->deltat_c, (s2 * sz - s1 * sxz) / d, 1e-9 * std::fabs(conv->deltat_c));
        if (used.size() >= 12) {
            const double last_year = conv->deltat_table.back().year;
            EXPECT_NEAR(conv->delta_t(last_year + 1e-3), conv->deltat_table.back().delta_t, 0.5);
        }

        // The file is exactly the layout's length.
        EXPECT_EQ(read_file(output_path()).size(),
                  48 + 24 * conv->utc_spans.size() + 8 * conv->deltat_table.size());
        // The DeltaT text starts with the built-in table, unchanged.
        EXPECT_EQ(read_file(deltat_path()).rfind(builtin_deltat_table_text, 0), 0U);
    }
}

TEST_F(UtcConversionTest, InterruptedDownloadConvertsItsCompleteLinesOnly) {
    ASSERT_EQ(
        convert(sample_path("finals.data.1992-truncated-fragment"), sample_path("tai-utc.dat")),
        "");
    const auto conv = load_utc_bin(output_path().c_str());
    ASSERT_NE(conv, nullptr);
    // 88 whole lines, then one cut short: used lines 5, 10, ..., 85.
    EXPECT_EQ(conv->deltat_table.size(), builtin_rows + 17);
}

TEST_F(UtcConversionTest, SpanTextFileLines) {
    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-head"), sample_path("tai-utc.dat")), "");
    const auto lines = lines_of(read_file(span_path()));
    ASSERT_EQ(lines.size(), 41U);
    EXPECT_EQ(lines[0], "1961  1  1          1.422818   37300   0.0012960 ");
    EXPECT_EQ(lines[2], "1962  1  1          1.845858   37665   0.0011232 ");
    EXPECT_EQ(lines[13], "1972  1  1         10              0   0        ");
    EXPECT_EQ(lines[40], "2017  1  1         37              0   0        ");
    EXPECT_NE(read_file(span_path()).find("0.0012960 \r\n"), std::string::npos)
        << "lines end in CR LF";
}

TEST_F(UtcConversionTest, LineEndsByteOrderMarksAndEmptyLinesChangeNothing) {
    // The published CRLF files (one of them ending in an empty line) against
    // the LF files with the same content.
    const auto tai_lines = lines_of(sample("tai-utc.dat"));
    std::string tai_lf;
    for (std::size_t i = 0; i < 40; ++i) tai_lf += tai_lines[i] + "\n";
    write_file(path("tai-lf.dat"), tai_lf);
    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-head"), path("tai-lf.dat")), "");
    const std::string lf_output = read_file(output_path());
    const std::string lf_deltat = read_file(deltat_path());
    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-head-crlf"),
                      sample_path("tai-utc.dat.2015-crlf")),
              "");
    EXPECT_EQ(read_file(output_path()), lf_output);
    EXPECT_EQ(read_file(deltat_path()), lf_deltat);

    std::string decorated = "\xEF\xBB\xBF" + tai_lines[0] + "\r\n\n\r\n";
    for (std::size_t i = 1; i < 40; ++i)
        decorated += (i % 7 == 0 ? "\xEF\xBB\xBF" : "") + tai_lines[i] + "\r\n\n";
    write_file(path("tai-decorated.dat"), decorated);
    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-head"), path("tai-decorated.dat")), "");
    EXPECT_EQ(read_file(output_path()), lf_output);

    // A last line without a line end is not converted.
    write_file(path("tai-open-end.dat"), tai_lf + tai_lines[40]);
    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-head"), path("tai-open-end.dat")), "");
    EXPECT_EQ(read_file(output_path()), lf_output);
    EXPECT_EQ(lines_of(read_file(span_path())).size(), 40U);
}

TEST_F(UtcConversionTest, SameFilesGiveTheSameOutputTwice) {
    ASSERT_EQ(
        convert(sample_path("finals2000A.data.2020-observed-end"), sample_path("tai-utc.dat")), "");
    const std::string first = read_file(output_path());
    ASSERT_EQ(
        convert(sample_path("finals2000A.data.2020-observed-end"), sample_path("tai-utc.dat")), "");
    EXPECT_EQ(read_file(output_path()), first);
}

// The date of the last used line flagged "I", even when predicted lines follow.
TEST_F(UtcConversionTest, LastObservationIsTheLastObservedUsedLine) {
    ASSERT_EQ(
        convert(sample_path("finals2000A.data.2020-observed-end"), sample_path("tai-utc.dat")), "");
    const auto conv = load_utc_bin(output_path().c_str());
    ASSERT_NE(conv, nullptr);
    // Sample lines 1-23 are observed (2020-04-08 to 04-30); used line 20 is 04-27.
    EXPECT_EQ(conv->last_observation.year, 2020);
    EXPECT_EQ(conv->last_observation.month, 4);
    EXPECT_EQ(conv->last_observation.day, 27);
    EXPECT_EQ(conv->deltat_table.size(), builtin_rows + 15);
}

TEST_F(UtcConversionTest, ReadingStopsAtTheFirstUsedLineWithoutUt1) {
    std::string finals = sample("finals2000A.data.1992-head");
    // Blank the UT1 - UTC field of line 50; the lines after it keep theirs.
    const std::size_t line50 = 49 * 188;
    finals.replace(line50 + 58, 10, std::string(10, ' '));
    const std::string error = convert_texts(finals, sample("tai-utc.dat"));
    ASSERT_EQ(error, "");
    const auto conv = load_utc_bin(output_path().c_str());
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->deltat_table.size(), builtin_rows + 9);
}

TEST_F(UtcConversionTest, CenturyOfTheTwoDigitYearAndLeapSecondDates) {
    const std::string tai = sample("tai-utc.dat");
    const struct {
        std::string finals;
        int year, month, day;
        double delta_t;
    } cases[] = {
        // MJD 51543 is 1999-12-31, 51544 is 2000-01-01.
        {synthetic_finals_line(99, 12, 31, 51543, 'I', " 0.3550000"), 1999, 12, 31,
         32.0 + 32.184 - 0.355},
        {synthetic_finals_line(0, 1, 1, 51544, 'I', " 0.3550000"), 2000, 1, 1,
         32.0 + 32.184 - 0.355},
        // On a leap-second date that span's seconds apply, the day before the previous span's.
        {synthetic_finals_line(92, 7, 1, 48804, 'I', " 0.5000000"), 1992, 7, 1,
         27.0 + 32.184 - 0.5},
        {synthetic_finals_line(92, 6, 30, 48803, 'I', "-0.5000000"), 1992, 6, 30,
         26.0 + 32.184 + 0.5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(convert_texts(four_filler_lines() + c.finals, tai), "") << c.finals;
        const auto conv = load_utc_bin(output_path().c_str());
        ASSERT_NE(conv, nullptr);
        EXPECT_EQ(conv->last_observation.year, c.year);
        EXPECT_EQ(conv->last_observation.month, c.month);
        EXPECT_EQ(conv->last_observation.day, c.day);
        ASSERT_EQ(conv->deltat_table.size(), builtin_rows + 1);
        EXPECT_NEAR(conv->deltat_table.back().delta_t, c.delta_t, 1e-4);
    }
}

// A finals.data that gives not one used line would convert to the built-in
// table alone with a last observation of 0000-00-00: it is refused by name,
// and the output of an earlier conversion stays as it was.
TEST_F(UtcConversionTest, FinalsWithoutAUsedLineIsRefused) {
    std::string four_lines = sample("finals2000A.data.1992-head");
    four_lines.resize(4 * 188);
    write_file(path("four-lines.data"), four_lines);
    write_file(path("empty.data"), "");
    for (const std::string& finals :
         {path("four-lines.data"), path("empty.data"),
          test_data_path("catalogues/celestrak-bad-download-http503.txt"),
          test_data_path("catalogues/CometEls.trimmed.txt")}) {
        write_file(output_path(), "old output");
        EXPECT_EQ(convert(finals, sample_path("tai-utc.dat")),
                  "no UT1-UTC values in file " + finals + "\n");
        EXPECT_EQ(read_file(output_path()), "old output") << finals;
    }
}

// Without a single span the output would be UTC data that the loader refuses.
TEST_F(UtcConversionTest, TaiUtcWithoutASpanIsRefused) {
    for (const char* text : {"", "\n\r\n", "\xEF\xBB\xBF\n"}) {
        write_file(output_path(), "old output");
        write_file(path("tai-utc.dat"), text);
        EXPECT_EQ(convert(sample_path("finals2000A.data.1992-head"), path("tai-utc.dat")),
                  "no leap seconds in file " + path("tai-utc.dat") + "\n");
        EXPECT_EQ(read_file(output_path()), "old output");
    }
}

// A NUL inside a used line (column 30 of line 10 here) leaves its UT1 - UTC as
// it is: the output equals that of the same lines without the NUL.
TEST_F(UtcConversionTest, ANulInAFinalsLineChangesNothingElse) {
    std::string clean = sample("finals2000A.data.1992-head");
    clean.resize(15 * 188);
    ASSERT_EQ(convert_texts(clean, sample("tai-utc.dat")), "");
    const std::string clean_output = read_file(output_path());
    const std::string clean_deltat = read_file(deltat_path());

    ASSERT_EQ(convert(sample_path("finals2000A.data.1992-nul"), sample_path("tai-utc.dat")), "");
    EXPECT_EQ(read_file(deltat_path()), clean_deltat);
    EXPECT_EQ(read_file(output_path()), clean_output);
}

// NUL bytes over the middle of the file, as a crash leaves them: the used line
// 10 has no UT1 - UTC, though its column 61 is not blank.
TEST_F(UtcConversionTest, AUsedLineWithoutUt1IsRefusedByLine) {
    write_file(output_path(), "old output");
    const std::string finals = sample_path("finals2000A.data.1992-nul-run");
    EXPECT_EQ(convert(finals, sample_path("tai-utc.dat")),
              "no UT1-UTC value in line 10 of file " + finals + "\n");
    EXPECT_EQ(read_file(output_path()), "old output");
    EXPECT_EQ(read_file(deltat_path()).find("nan"), std::string::npos);

    // The same for a record without its MJD.
    std::string no_mjd = sample("finals2000A.data.1992-head");
    no_mjd.resize(15 * 188);
    no_mjd.replace(4 * 188 + 7, 8, std::string(8, '\0'));
    EXPECT_EQ(convert_texts(no_mjd, sample("tai-utc.dat")),
              "no MJD in line 5 of file " + path("finals.data") + "\n");
    EXPECT_EQ(read_file(output_path()), "old output");
}

// A used line whose numbers were damaged: a NUL inside UT1 - UTC, or an MJD
// that keeps a digit or is simply wrong, would give a DeltaT row of another
// time or a false leap second. Each is refused by its line, and the output of
// an earlier conversion stays.
TEST_F(UtcConversionTest, DamagedNumbersOfAUsedLineAreRefusedByLine) {
    const std::string head = sample("finals2000A.data.1992-head").substr(0, 15 * 188);
    // Line n (from 1), columns from c (from 1) replaced by text.
    const auto damaged = [&head](int n, std::size_t c, const std::string& text) {
        std::string copy = head;
        copy.replace(static_cast<std::size_t>(n - 1) * 188 + c - 1, text.size(), text);
        return copy;
    };
    const std::string damaged_mjd = sample_path("finals2000A.data.1992-damaged-mjd");
    const struct {
        const char* what;
        std::string finals;
        std::string message;
    } cases[] = {
        {"NUL inside UT1 - UTC", damaged(10, 64, std::string(1, '\0')),
         "no UT1-UTC value in line 10"},
        {"MJD 48 and NUL bytes", sample("finals2000A.data.1992-damaged-mjd"), "no MJD in line 5"},
        {"MJD 48", damaged(5, 8, "48      "), "date out of order in line 5"},
        {"MJD before the line before", damaged(10, 8, "48620.00"), "date out of order in line 10"},
        {"MJD of the line before", damaged(10, 8, "48626.00"), "date out of order in line 10"},
        {"MJD far after 2000, then the right ones", damaged(5, 8, "58626.00"),
         "date out of order in line 10"},
    };
    for (const auto& c : cases) {
        write_file(output_path(), "old output");
        EXPECT_EQ(convert_texts(c.finals, sample("tai-utc.dat")),
                  c.message + " of file " + path("finals.data") + "\n")
            << c.what;
        EXPECT_EQ(read_file(output_path()), "old output") << c.what;
    }
    // The published damage itself, by its own name.
    EXPECT_EQ(convert(damaged_mjd, sample_path("tai-utc.dat")),
              "no MJD in line 5 of file " + damaged_mjd + "\n");
}

// A read error part-way through either file the user chose (a failing drive
// or share) is no end of it: the conversion fails by the file's name; in one
// of the conversion's own text files, by their folder. Neither text file
// stays, and the output is not touched.
TEST_F(UtcConversionTest, AReadErrorPartWayFailsTheConversion) {
    const std::string finals = sample_path("finals2000A.data.1992-head");
    const std::string tai = sample_path("tai-utc.dat");
    const std::string own_file =
        "can't read the UTC data in folder " + dir_.path().toStdString() + "\n";
    const struct {
        std::string failing_file;
        std::size_t readable_bytes;
        std::string message;
    } cases[] = {
        {finals, read_file(finals).size() / 2, "can't read " + finals + "\n"},
        {tai, read_file(tai).size() / 2, "can't read " + tai + "\n"},
        {span_path(), 100, own_file},
        {deltat_path(), 10000, own_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing_file);
        platform::testing::FailingInputFiles failing(c.failing_file, c.readable_bytes);
        write_file(output_path(), "old output");
        EXPECT_EQ(convert(finals, tai), c.message);
        EXPECT_EQ(read_file(output_path()), "old output");
        EXPECT_FALSE(on_disk(span_path()));
        EXPECT_FALSE(on_disk(deltat_path()));
    }
}

// A full disk under any of the conversion's own files: the message names the
// folder, what the user can act on, and the system's reason; no file of the
// conversion stays.
TEST_F(UtcConversionTest, AFullDiskNamesTheFolderAndLeavesNoFile) {
    ASSERT_TRUE(on_disk("/dev/full"));
    const std::string message = "can't write the UTC data in folder " + dir_.path().toStdString() +
                                ": " + std::strerror(ENOSPC) + "\n";
    // The span text file fails only as it is closed, the others part-way.
    for (const std::string& full_file : {span_path(), deltat_path(), output_path()}) {
        SCOPED_TRACE(full_file);
        // Every write to the file fails as on a full disk.
        std::filesystem::create_symlink("/dev/full", full_file);
        EXPECT_EQ(convert(sample_path("finals2000A.data.1992-head"), sample_path("tai-utc.dat")),
                  message);
        EXPECT_EQ(files_left(), "");
    }
}

// A file whose line ends were lost is one line far longer than any line of
// its kind: refused by that line.
TEST_F(UtcConversionTest, ALineLongerThanAnyOfItsFileIsRefused) {
    std::string one_line_finals = sample("finals2000A.data.1992-head");
    std::erase(one_line_finals, '\n');
    std::string one_line_tai = sample("tai-utc.dat");
    std::erase(one_line_tai, '\n');
    write_file(path("one-line-finals.data"), one_line_finals);
    write_file(path("one-line-tai-utc.dat"), one_line_tai);
    EXPECT_EQ(convert(path("one-line-finals.data"), sample_path("tai-utc.dat")),
              "unrecognized format in line 1 of file " + path("one-line-finals.data") + "\n");
    EXPECT_EQ(convert(sample_path("finals2000A.data.1992-head"), path("one-line-tai-utc.dat")),
              "unrecognized format in line 1 of file " + path("one-line-tai-utc.dat") + "\n");
}

// A DeltaT too large for the file's f32 fields would reach the controller as
// an infinity: refused by the finals.data line it comes from, before the
// output is written.
TEST_F(UtcConversionTest, ADeltaTBeyondTheFileFieldsIsRefused) {
    std::string finals = sample("finals2000A.data.1992-head");
    finals.resize(5 * 188);
    finals.replace(4 * 188 + 58, 10, " 1.000e+99");
    write_file(output_path(), "old output");
    EXPECT_EQ(convert_texts(finals, sample("tai-utc.dat")),
              "invalid DeltaT values in line 5 of file " + path("finals.data") + "\n");
    EXPECT_EQ(read_file(output_path()), "old output");
}

TEST_F(UtcConversionTest, FailureMessages) {
    const std::string tai = sample_path("tai-utc.dat");
    const std::string finals = sample_path("finals2000A.data.1992-head");
    const std::string no_dir = path("no/such/folder/file");
    const std::string no_dir_reason = path("no/such/folder") + ": " + std::strerror(ENOENT) + "\n";
    // A folder opens like an empty file here; it must not pass for one.
    const std::string folder = dir_.path().toStdString();
    const std::string line = lines_of(sample("tai-utc.dat"))[0];
    ASSERT_EQ(line.size(), 80U);
    const auto replaced = [&line](const std::string& from, const std::string& to) {
        std::string copy = line;
        copy.replace(copy.find(from), from.size(), to);
        return copy + "\n";
    };
    const std::string bad_tai = path("bad-tai-utc.dat");
    const struct {
        const char* what;
        std::string tai_text;  // written to bad_tai when not empty
        std::string finals, tai, span, deltat, output;
        std::string message;
    } cases[] = {
        {"no tai-utc.dat", "", finals, path("none.dat"), span_path(), deltat_path(), output_path(),
         "can't open " + path("none.dat") + "\n"},
        {"tai-utc.dat is a folder", "", finals, folder, span_path(), deltat_path(), output_path(),
         "can't open " + folder + "\n"},
        {"span file", "", finals, tai, no_dir, deltat_path(), output_path(),
         "can't write the UTC data in folder " + no_dir_reason},
        {"79 characters", line.substr(0, 79) + "\n", finals, bad_tai, span_path(), deltat_path(),
         output_path(), "unrecognized format in line 1 of file " + bad_tai + "\n"},
        {"two-digit day", replaced("JAN  1", "JAN 10"), finals, bad_tai, span_path(), deltat_path(),
         output_path(), "unrecognized format in line 1 of file " + bad_tai + "\n"},
        {"column text", replaced("TAI-UTC=", "TAI_UTC="), finals, bad_tai, span_path(),
         deltat_path(), output_path(), "unrecognized format in line 1 of file " + bad_tai + "\n"},
        {"column 80", line.substr(0, 79) + "X\n", finals, bad_tai, span_path(), deltat_path(),
         output_path(), "unrecognized format in line 1 of file " + bad_tai + "\n"},
        {"lowercase month", replaced("JAN", "Jan"), finals, bad_tai, span_path(), deltat_path(),
         output_path(), "unrecognized month in line 1 of file " + bad_tai + "\n"},
        {"MJD0 not whole", replaced(" 37300.)", "37300.5)"), finals, bad_tai, span_path(),
         deltat_path(), output_path(), "invalid MJD0 in line 1 of file " + bad_tai + "\n"},
        {"no finals.data", "", path("none.data"), tai, span_path(), deltat_path(), output_path(),
         "unable to open file " + path("none.data") + "\n"},
        {"finals.data is a folder", "", folder, tai, span_path(), deltat_path(), output_path(),
         "unable to open file " + folder + "\n"},
        {"DeltaT file", "", finals, tai, span_path(), no_dir, output_path(),
         "unable to open file for the UTC data in folder " + no_dir_reason},
        {"finals from 1973", "", sample_path("finals.all.1973-head"), tai, span_path(),
         deltat_path(), output_path(),
         "invalid first year in line 5 of file " + sample_path("finals.all.1973-head") + "\n"},
        {"no span before the line", lines_of(sample("tai-utc.dat")).back() + "\n", finals, bad_tai,
         span_path(), deltat_path(), output_path(),
         "invalid UTC data table in file " + bad_tai + " for line 5 of file " + finals + "\n"},
        {"missing leap second", "", sample_path("finals2000A.data.2012-leap"),
         sample_path("tai-utc.dat.2009"), span_path(), deltat_path(), output_path(),
         "inconsistent leap seconds at 2012.50239562 in line 50 of file " +
             sample_path("finals2000A.data.2012-leap") + ". Try updating time files.\n"},
        {"output", "", finals, tai, span_path(), deltat_path(), no_dir,
         "can't write the UTC data in folder " + no_dir_reason},
    };
    for (const auto& c : cases) {
        if (!c.tai_text.empty()) write_file(bad_tai, c.tai_text);
        EXPECT_EQ(convert_utc_files(c.finals, c.tai, c.span, c.deltat, c.output), c.message)
            << c.what;
        // Whatever the conversion made before the failure is gone again.
        EXPECT_EQ(files_left(), "") << c.what;
    }
}

// Two used lines within one leap-second span: DeltaT may move by at most
// 0.1 s between them; a larger step means a leap second the files disagree on.
TEST_F(UtcConversionTest, DeltaTStepBetweenUsedLinesIsLimited) {
    const struct {
        double step;  // s by which UT1 - UTC falls from the first used line to the second
        bool accepted;
    } cases[] = {{0.09, true}, {-0.09, true}, {0.15, false}, {-0.15, false}, {0.99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        char second_ut1[16];
        std::snprintf(second_ut1, sizeof second_ut1, "%10.7f", 0.2 - c.step);
        const std::string finals =
            four_filler_lines() + synthetic_finals_line(93, 3, 1, 49047, 'I', " 0.2000000") +
            four_filler_lines() + synthetic_finals_line(93, 3, 6, 49052, 'I', second_ut1);
        const std::string error = convert_texts(finals, sample("tai-utc.dat"));
        if (c.accepted) {
            EXPECT_EQ(error, "");
            const auto conv = load_utc_bin(output_path().c_str());
            ASSERT_NE(conv, nullptr);
            ASSERT_EQ(conv->deltat_table.size(), builtin_rows + 2);
            EXPECT_NEAR(
                conv->deltat_table.back().delta_t - conv->deltat_table[builtin_rows].delta_t,
                c.step, 1e-4);
        } else {
            EXPECT_EQ(error, "inconsistent leap seconds at 1993.17590691 in line 10 of file " +
                                 path("finals.data") + ". Try updating time files.\n");
        }
    }
}

TEST_F(UtcConversionTest, FinalsLineOf1991FirstIsRefused) {
    const std::string finals =
        four_filler_lines() + synthetic_finals_line(91, 12, 30, 48620, 'I', " 0.1000000");
    EXPECT_EQ(convert_texts(finals, sample("tai-utc.dat")),
              "invalid first year in line 5 of file " + path("finals.data") + "\n");
}

// Truncated, altered and random inputs end in a result, never in a crash.
TEST_F(UtcConversionTest, SurvivesTruncatedAndRandomInput) {
    const std::string tai = sample("tai-utc.dat");
    const std::string finals = sample("finals.data.1992-truncated-fragment");
    std::mt19937 random(5);
    const auto noise = [&random](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        return bytes;
    };
    for (int i = 0; i < 300; ++i) {
        std::string t = tai.substr(0, random() % (tai.size() + 1));
        std::string f = finals.substr(0, random() % (finals.size() + 1));
        switch (i % 4) {
            case 0:
                break;
            case 1:
                for (int k = 0; k < 5 && !f.empty(); ++k)
                    f[random() % f.size()] = static_cast<char>(random());
                break;
            case 2:
                f = noise(random() % 3000);
                break;
            default:
                t = noise(random() % 3000);
                for (int k = 0; k < 5 && !t.empty(); ++k) t[random() % t.size()] = '\n';
                break;
        }
        const std::string result = convert_texts(f, t);
        if (result.empty()) {
            // What succeeds is UTC data the loader takes, with finite values.
            const auto conv = load_utc_bin(output_path().c_str());
            ASSERT_NE(conv, nullptr);
            EXPECT_GT(conv->deltat_table.size(), builtin_rows);
            for (const auto& row : conv->deltat_table) {
                ASSERT_TRUE(std::isfinite(row.year) && std::isfinite(row.delta_t));
            }
            EXPECT_TRUE(std::isfinite(conv->deltat_b) && std::isfinite(conv->deltat_c));
        }
    }
}

}  // namespace
