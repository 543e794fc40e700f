/*
 * Checks the time conversions. TIME_stamp ordering is tested first, then TIME_conv's conversions
 * between calendar and JD across the 1582 reform, against reference values and against an
 * independent day count. Further tests cover Delta T inside, before and after its table with the
 * hunting search behind it, UTC to TT through the leap-second spans, UT1 to TT and back, and
 * TIME_point's derived values. small_conv fills a converter's tables and coefficients directly and
 * marks it loaded, so no data file is needed.
 */
#include "timedata/time_conv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// An independent day count for checking the library: whole days in eras of
// 400 (Gregorian) or 4 (Julian) years counted from 1 March, with floor
// division throughout so that negative years need no special case.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division truncates towards zero, so one is taken off when the remainder is nonzero and
    // the signs differ: floor_div(-1, 400) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t day_of_year_from_march(std::int64_t m, std::int64_t d) {
    // Counts days from 1 March, with January and February as months 10 and 11: 1 March gives 0, 1
    // April gives 31, and 29 February gives 337 + 28 = 365.
    return (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
}

std::int64_t gregorian_days(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count with the year before, so a leap day falls at the end of its year.
    if (m <= 2) --y;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = day_of_year_from_march(m, d);
    // An era has 146097 days. yoe runs from 0 to 399, and yoe / 4 - yoe / 100 adds the leap days
    // before it within the era.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

std::int64_t julian_days(std::int64_t y, std::int64_t m, std::int64_t d) {
    if (m <= 2) --y;
    const std::int64_t era = floor_div(y, 4);
    const std::int64_t yoe = y - era * 4;
    // 1461 days per 4 years, with every fourth year a leap year.
    return era * 1461 + yoe * 365 + day_of_year_from_march(m, d);
}

// JD at 0h of a date, by the reform rule.
double reference_jd(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Dates from 1582-10-15 onward are Gregorian and earlier ones Julian. Each count is anchored
    // where its JD is known: 2000-01-01 at 2451544.5 and Julian -4712-01-01 at -0.5.
    const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
    if (gregorian)
        return static_cast<double>(gregorian_days(y, m, d) - gregorian_days(2000, 1, 1)) +
               2451544.5;
    return static_cast<double>(julian_days(y, m, d) - julian_days(-4712, 1, 1)) - 0.5;
}

// The calendar date of the day that begins at JD 0h j0 (j0 = x.5).
struct Date {
    std::int64_t y, m, d;
};
Date reference_date(double j0) {
    const bool gregorian = j0 >= 2299160.5;
    std::int64_t days = 0;
    std::int64_t era_days = 0;
    std::int64_t era_years = 0;
    if (gregorian) {
        days = static_cast<std::int64_t>(j0 - 2451544.5) + gregorian_days(2000, 1, 1);
        era_days = 146097;
        era_years = 400;
    } else {
        // Julian -4712-01-01 begins at JD -0.5, so floor(j0 + 0.5) is the day count from it.
        days = static_cast<std::int64_t>(std::floor(j0 + 0.5)) + julian_days(-4712, 1, 1);
        era_days = 1461;
        era_years = 4;
    }
    const std::int64_t era = floor_div(days, era_days);
    const std::int64_t doe = days - era * era_days;
    std::int64_t yoe = 0;
    if (gregorian) {
        // The terms take out the leap days so that division by 365 gives the year of the era. The
        // last day of a 400-year era, doe 146096, still gives (146096 - 100 + 4 - 1) / 365 = 399.
        yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    } else {
        yoe = (doe - doe / 1460) / 365;
    }
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - (gregorian ? yoe / 100 : 0));
    // Reverses day_of_year_from_march: mp counts months from March, so mp 10 and 11 are January
    // and February of the next year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * era_years + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

// Narrows every part except the year to TIME_stamp's unsigned 16-bit members.
TIME_stamp stamp(std::int32_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TIME_stamp(y, static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d),
                      static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(mi),
                      static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(ms));
}

void expect_stamp(const TIME_stamp& got, const TIME_stamp& want) {
    EXPECT_EQ(TIME_stamp::compare(got, want), 0)
        << got.year << '-' << got.month << '-' << got.day << ' ' << got.hour << ':' << got.minute
        << ':' << got.second << '.' << got.millisecond << " wanted " << want.year << '-'
        << want.month << '-' << want.day << ' ' << want.hour << ':' << want.minute << ':'
        << want.second << '.' << want.millisecond;
}

// A default stamp is year 0, 1 January, midnight. compare orders by year, then month and on down
// to the millisecond, with negative years ordered as numbers. before_date gives -1 before the day
// begins and 0 anywhere inside that day, and before_span does the same against a span's start
// date.
TEST(TimeStampTest, DefaultAndOrdering) {
    const TIME_stamp s;
    expect_stamp(s, stamp(0, 1, 1));
    const struct {
        TIME_stamp a, b;
        int want;
    } cases[] = {
        {stamp(2000, 1, 1), stamp(2000, 1, 1), 0},
        {stamp(-1, 12, 31), stamp(0, 1, 1), -1},
        {stamp(-5, 1, 1), stamp(-10, 1, 1), 1},
        {stamp(2000, 2, 1), stamp(2000, 1, 31), 1},
        {stamp(2000, 1, 1, 0, 0, 0, 1), stamp(2000, 1, 1), 1},
        {stamp(2000, 1, 1, 23), stamp(2000, 1, 1, 23, 0, 0, 1), -1},
        {stamp(2000, 1, 1, 0, 59, 59, 999), stamp(2000, 1, 1, 1), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(TIME_stamp::compare(c.a, c.b), c.want);

    EXPECT_EQ(stamp(2016, 12, 31, 23, 59).before_date(2017, 1, 1), -1);
    EXPECT_EQ(stamp(2017, 1, 1, 0).before_date(2017, 1, 1), 0);
    EXPECT_EQ(stamp(2017, 1, 1, 23, 59).before_date(2017, 1, 1), 0);
    EXPECT_EQ(stamp(-3, 6, 1).before_date(-2, 1, 1), -1);
    TUTCspan span;
    span.year = 1972;
    span.month = 7;
    span.day = 1;
    EXPECT_EQ(stamp(1972, 6, 30, 23).before_span(span), -1);
    EXPECT_EQ(stamp(1972, 7, 1).before_span(span), 0);
}

// Published reference values (calendar date, JD) across the reform and into
// negative years, with the time of day where it matters: J. Meeus,
// Astronomical Algorithms, 2nd ed., ch. 7. Whole and half days are exact; a
// time of day such as 0.3 d carries the rounding of its sum (a few 1e-10 d).
TEST(TimeConvTest, CalendarToJulianDateReferenceValues) {
    // Cases without a tolerance must match exactly.
    constexpr double sum_rounding = 1e-9;
    const struct {
        TIME_stamp s;
        double jd;
        double tolerance = 0.0;
    } cases[] = {
        {stamp(2000, 1, 1, 12), 2451545.0},
        {stamp(2000, 1, 1), 2451544.5},
        {stamp(1999, 1, 1), 2451179.5},
        {stamp(1987, 1, 27), 2446822.5},
        {stamp(1987, 6, 19, 12), 2446966.0},
        {stamp(1988, 1, 27), 2447187.5},
        {stamp(1988, 6, 19, 12), 2447332.0},
        {stamp(1900, 1, 1), 2415020.5},
        {stamp(1600, 1, 1), 2305447.5},
        {stamp(1600, 12, 31), 2305812.5},
        {stamp(1582, 10, 15), 2299160.5},
        {stamp(1582, 10, 4), 2299159.5},
        {stamp(1582, 10, 5), 2299160.5},
        {stamp(1582, 10, 14), 2299169.5},
        {stamp(837, 4, 10, 7, 12), 2026871.8, sum_rounding},
        {stamp(333, 1, 27, 12), 1842713.0},
        {stamp(-123, 12, 31), 1676496.5},
        {stamp(-122, 1, 1), 1676497.5},
        {stamp(-1000, 7, 12, 12), 1356001.0},
        {stamp(-1000, 2, 29), 1355866.5},
        {stamp(-1001, 8, 17, 21, 36), 1355671.4, sum_rounding},
        {stamp(-4712, 1, 1, 12), 0.0},
        {stamp(-4712, 1, 1), -0.5},
        {stamp(-4713, 12, 31), -1.5},
        {stamp(2017, 1, 0), 2457753.5},   // day 0: last day of the month before
        {stamp(2017, 0, 1), 2457723.5},   // month 0: December of the year before
        {stamp(2017, 13, 1), 2458119.5},  // month 13: January of the year after
    };
    // The skipped dates 1582-10-05 to 10-14 are taken as Julian dates, so 10-05 meets 10-15 at
    // 2299160.5. Day 0, month 0 and month 13 roll into the neighbouring month or year.
    const TIME_conv conv;
    for (const auto& c : cases) {
        EXPECT_NEAR(conv.stamp_to_jd(c.s), c.jd, c.tolerance)
            << c.s.year << '-' << c.s.month << '-' << c.s.day;
    }
}

TEST(TimeConvTest, JulianDateToCalendarReferenceValues) {
    const struct {
        double jd;
        TIME_stamp s;
    } cases[] = {
        {2451545.0, stamp(2000, 1, 1, 12)},  {2451544.5, stamp(2000, 1, 1)},
        {2299160.5, stamp(1582, 10, 15)},    {2299159.5, stamp(1582, 10, 4)},
        {0.0, stamp(-4712, 1, 1, 12)},       {1676496.5, stamp(-123, 12, 31)},
        {1355866.5, stamp(-1000, 2, 29)},    {2436116.25, stamp(1957, 10, 4, 18)},
        {2446966.0, stamp(1987, 6, 19, 12)}, {2305812.5, stamp(1600, 12, 31)},
    };
    const TIME_conv conv;
    for (const auto& c : cases) expect_stamp(conv.jd_to_stamp_value(c.jd), c.s);

    // Just before the reform: late on 1582-10-04 in the Julian calendar.
    const TIME_stamp late = conv.jd_to_stamp_value(2299160.4);
    EXPECT_EQ(late.year, 1582);
    EXPECT_EQ(late.month, 10);
    EXPECT_EQ(late.day, 4);
    // 0.1 d before the reform's midnight is 21:36.
    EXPECT_EQ(late.hour, 21);
    // The skipped dates read as Julian dates and come back as Gregorian ones.
    expect_stamp(conv.jd_to_stamp_value(conv.stamp_to_jd(stamp(1582, 10, 5))), stamp(1582, 10, 15));

    // Sevens in every member show that jd_to_stamp overwrites them all.
    TIME_stamp filled(7, 7, 7, 7, 7, 7, 7);
    conv.jd_to_stamp(2451545.0, filled);
    expect_stamp(filled, stamp(2000, 1, 1, 12));
}

// 2e-9 d is about 0.17 ms, so truncation keeps the last millisecond before noon or midnight
// instead of rounding up.
TEST(TimeConvTest, TimeOfDayIsTruncatedMemberByMember) {
    const TIME_conv conv;
    // A hair below noon: the second before, with millisecond 999.
    expect_stamp(conv.jd_to_stamp_value(2451545.0 - 2e-9), stamp(2000, 1, 1, 11, 59, 59, 999));
    // A hair below midnight rolls nothing over into the next day.
    expect_stamp(conv.jd_to_stamp_value(2451544.5 - 2e-9), stamp(1999, 12, 31, 23, 59, 59, 999));
    // 0.0005 s past a whole second stays in millisecond 0.
    expect_stamp(conv.jd_to_stamp_value(2451545.0 + 30.0005 / 86400.0),
                 stamp(2000, 1, 1, 12, 0, 30, 0));
    // A JD no calendar can hold (only corrupt data produce one) gives the
    // default stamp instead of undefined conversions.
    expect_stamp(conv.jd_to_stamp_value(std::nan("")), TIME_stamp());
    expect_stamp(conv.jd_to_stamp_value(1e300), TIME_stamp());
}

// Every day of a long stretch through the reform and several thousand years
// back, against the independent day count, both ways.
TEST(TimeConvTest, AgreesWithIndependentDayCount) {
    const TIME_conv conv;
    // Fixed seeds make every run check the same dates.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> year_of(-6000, 4000);
    std::uniform_int_distribution<int> month_of(1, 12);
    std::uniform_int_distribution<int> day_of(1, 28);
    std::uniform_int_distribution<int> ms_of(0, 86399999);
    for (int i = 0; i < 20000; ++i) {
        // The first 400 dates fall in 1575 to 1584, forty per year around the reform. Days stop at
        // 28 so that every month is valid.
        const int y = i < 400 ? 1575 + i / 40 : year_of(random);
        const int m = month_of(random);
        const int d = day_of(random);
        const int ms = ms_of(random);
        const TIME_stamp s =
            stamp(y, m, d, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        const double want = reference_jd(y, m, d) + ms / 86400000.0;
        // 1e-8 d is under a millisecond.
        ASSERT_NEAR(conv.stamp_to_jd(s), want, 1e-8) << y << '-' << m << '-' << d;
    }
    // Every day within 3000 days of the reform, read at j0 + 0.75, which is 18:00.
    for (double j0 = 2299160.5 - 3000.0; j0 < 2299160.5 + 3000.0; j0 += 1.0) {
        const Date want = reference_date(j0);
        const TIME_stamp got = conv.jd_to_stamp_value(j0 + 0.75);
        ASSERT_EQ(got.year, want.y) << j0;
        ASSERT_EQ(got.month, want.m) << j0;
        ASSERT_EQ(got.day, want.d) << j0;
        ASSERT_EQ(got.hour, 18) << j0;
    }
    for (int i = 0; i < 20000; ++i) {
        // A whole day from about JD -500000 to 3500000, plus 0.5 to land on midnight; the stamp
        // must also convert back to that JD.
        const double j0 =
            std::floor(std::uniform_real_distribution<double>(-500000.0, 3500000.0)(random)) + 0.5;
        const Date want = reference_date(j0);
        const TIME_stamp got = conv.jd_to_stamp_value(j0);
        ASSERT_EQ(got.year, want.y) << j0;
        ASSERT_EQ(got.month, want.m) << j0;
        ASSERT_EQ(got.day, want.d) << j0;
        ASSERT_NEAR(conv.stamp_to_jd(got), j0, 1e-9);
    }
}

// A loaded object with a short table, spans from tai-utc.dat.
TIME_conv small_conv() {
    // Table rows are (year, Delta T in seconds), stored as floats.
    TIME_conv conv;
    conv.deltat_table = {{1900.0F, -2.72F}, {1950.0F, 29.07F}, {1972.0F, 42.2272F},
                         {1980.0F, 50.5F},  {1990.0F, 56.86F}, {1992.0F, 58.3F},
                         {1995.0F, 60.8F},  {2000.0F, 63.83F}, {2005.0F, 64.69F},
                         {2010.0F, 66.07F}, {2015.0F, 67.64F}, {2020.0F, 69.36F}};
    // Each span starts at a date. In the first, the offset drifts as 1.4228180 + (MJD - 37300) x
    // 0.001296 s, as the 1971 case below works out; the later spans hold whole seconds.
    conv.utc_spans = {{1961, 1, 1, 1.4228180, 37300.0F, 0.001296F},
                      {1972, 1, 1, 10.0, 0.0F, 0.0F},
                      {2015, 7, 1, 36.0, 0.0F, 0.0F},
                      {2017, 1, 1, 37.0, 0.0F, 0.0F}};
    // Coefficients of the quadratic in the year that delta_t uses past the table's last row.
    conv.deltat_a = 0.003;
    conv.deltat_b = -11.111699;
    conv.deltat_c = 10289.097;
    conv.loaded = true;
    return conv;
}

// Without loaded tables, delta_t is 0 for any year and UTC, UT1 and TT coincide. The reform date
// defaults to 1582-10-15 and search_index to -1.
TEST(TimeConvTest, UnloadedConvHasNoDeltaTAndTakesUtcAsTt) {
    TIME_conv conv;
    EXPECT_EQ(conv.reform_year, 1582);
    EXPECT_EQ(conv.reform_month, 10);
    EXPECT_EQ(conv.reform_day, 15);
    EXPECT_EQ(conv.reform_jd, 2299160.5);
    EXPECT_EQ(conv.search_index, -1);
    EXPECT_FALSE(conv.loaded);
    for (double y : {-1000.0, 1800.0, 2000.0, 3000.0}) EXPECT_EQ(conv.delta_t(y), 0.0);
    EXPECT_EQ(conv.utc_to_tt(stamp(2020, 5, 5, 5)), conv.stamp_to_jd(stamp(2020, 5, 5, 5)));
    EXPECT_EQ(conv.ut1_to_tt(2451545.0), 2451545.0);
    EXPECT_EQ(conv.tt_to_ut1(2451545.0), 2451545.0);
}

// Before 1900 the expected values fit 1360 + 320 t + 44.3 t^2 with t = (year - 1800) / 100, so t =
// -1 gives 1084.3. Rows return their float exactly, years between rows interpolate linearly, and
// past 2020 the quadratic in the year applies.
TEST(TimeConvTest, DeltaTBeforeInsideAndAfterTheTable) {
    TIME_conv conv = small_conv();
    const struct {
        double year, want, tolerance;
    } cases[] = {
        {1800.0, 1360.0, 1e-9},
        {1700.0, 1084.3, 1e-9},
        {1899.0, 1360.0 + 320.0 * 0.99 + 44.3 * 0.99 * 0.99, 1e-9},
        {1900.0, -2.72F, 0.0},
        {2020.0, 69.36F, 0.0},
        {1972.0, 42.2272F, 0.0},
        {1961.0, 29.07F + 11.0 * (42.2272F - 29.07F) / 22.0, 1e-5},
        {2017.5, 67.64F + 0.5 * (69.36F - 67.64F), 1e-5},
        {2020.5, (0.003 * 2020.5 - 11.111699) * 2020.5 + 10289.097, 1e-9},
        {2100.0, (0.003 * 2100.0 - 11.111699) * 2100.0 + 10289.097, 1e-9},
    };
    for (const auto& c : cases) EXPECT_NEAR(conv.delta_t(c.year), c.want, c.tolerance) << c.year;
}

// The hunting search must find what a plain bisection finds, whatever order
// the lookups come in.
TEST(TimeConvTest, HuntingSearchMatchesBisectionInAnyOrder) {
    // search_index keeps the row at which the last lookup stopped, and the next search hunts from
    // there.
    TIME_conv conv = small_conv();
    // A longer table with uneven steps makes the hunt go far both ways.
    conv.deltat_table.clear();
    for (int i = 0; i < 700; ++i) {
        conv.deltat_table.push_back({static_cast<float>(1000.0 + i * 1.5 + (i % 7) * 0.1),
                                     static_cast<float>(std::sin(i * 0.1) * 50.0)});
    }
    const auto plain = [&conv](double y) {
        const auto& t = conv.deltat_table;
        auto it = std::upper_bound(t.begin(), t.end(), y, [](double v, const TDELTATspan& r) {
            return v < static_cast<double>(r.year);
        });
        // upper_bound finds the first row above y, so one step back is the row at or below it. At
        // the last row the pair before it is used, and that is also the index delta_t must leave
        // behind.
        auto i = static_cast<std::size_t>(it - t.begin()) - 1;
        if (i == t.size() - 1) i = t.size() - 2;
        const double ya = t[i].year, yb = t[i + 1].year, da = t[i].delta_t, db = t[i + 1].delta_t;
        return std::pair<double, std::size_t>{da + (y - ya) * (db - da) / (yb - ya), i};
    };
    const double first = conv.deltat_table.front().year;
    const double last = conv.deltat_table.back().year;
    std::vector<double> years;
    for (double y = first; y <= last; y += 0.37) years.push_back(y);  // rising
    for (double y = last; y >= first; y -= 0.53) years.push_back(y);  // falling
    std::mt19937 random(3);
    std::uniform_real_distribution<double> anywhere(first, last);
    for (int i = 0; i < 5000; ++i) years.push_back(anywhere(random));
    for (const auto& r : conv.deltat_table) years.push_back(r.year);  // exactly on rows
    years.push_back(first);
    years.push_back(last);
    for (double y : years) {
        const auto [want, index] = plain(y);
        ASSERT_EQ(conv.delta_t(y), want) << y;
        ASSERT_EQ(conv.search_index, static_cast<std::int32_t>(index)) << y;
    }
    // A stale or foreign index is not trusted.
    for (std::int32_t stale : {-5, 699, 700, 100000}) {
        // -5 is negative, 699 is the last row, and 700 and 100000 lie past the table: none of them
        // starts an interval.
        conv.search_index = stale;
        ASSERT_EQ(conv.delta_t(1500.0), plain(1500.0).first);
    }
}

// A year that is no number, or a table whose first row is none (a damaged
// file's), leaves the search before the table: the lookup stays inside it.
TEST(TimeConvTest, DeltaTNeverLooksBeforeTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        float first_year;
        double year;
    } cases[] = {
        {"year that is no number", 1900.0F, nan},
        {"first row that is no number", static_cast<float>(nan), 1950.0},
    };
    for (const auto& c : cases) {
        TIME_conv conv = small_conv();
        conv.deltat_table.front().year = c.first_year;
        conv.search_index = 0;
        conv.delta_t(c.year);
        // Whatever the NaN did to the comparisons, the index must remain a valid interval start,
        // from 0 to size - 2.
        EXPECT_GE(conv.search_index, 0) << c.what;
        EXPECT_LE(conv.search_index, static_cast<std::int32_t>(conv.deltat_table.size()) - 2)
            << c.what;
    }
}

TEST(TimeConvTest, UtcToTtUsesTheSpanOfTheDate) {
    TIME_conv conv = small_conv();
    // TT minus UTC in seconds for one stamp.
    const auto tt_minus_utc = [&conv](const TIME_stamp& s) {
        return (conv.utc_to_tt(s) - conv.stamp_to_jd(s)) * 86400.0;
    };
    // From 2017-01-01 00:00 on, TT minus UTC is the last span's 37 s plus 32.184 s. The second
    // before takes 36 + 32.184, and dates past the last span keep its value.
    EXPECT_NEAR(tt_minus_utc(stamp(2017, 1, 1)), 69.184, 1e-4);
    EXPECT_NEAR(tt_minus_utc(stamp(2017, 1, 1, 23, 59)), 69.184, 1e-4);
    EXPECT_NEAR(tt_minus_utc(stamp(2016, 12, 31, 23, 59, 59)), 68.184, 1e-4);
    EXPECT_NEAR(tt_minus_utc(stamp(2030, 6, 1)), 69.184, 1e-4);
    // 1971-12-31 at 12h is MJD 41316.5, still inside the drifting 1961 span.
    EXPECT_NEAR(tt_minus_utc(stamp(1971, 12, 31, 12)),
                32.184 + 1.4228180 + (41316.5 - 37300.0) * 0.001296, 1e-4);
    // Before the first span DeltaT applies.
    const TIME_stamp early = stamp(1950, 1, 1);
    const double jd = conv.stamp_to_jd(early);
    // Before 1961 the JD becomes a year of 365.25-day steps from JD 2451545.0, and that year's
    // delta_t gives the difference.
    EXPECT_NEAR(tt_minus_utc(early), conv.delta_t((jd - 2451545.0) / 365.25 + 2000.0), 1e-4);
}

TEST(TimeConvTest, Ut1AndTtRoundTripInsideTheTable) {
    TIME_conv conv = small_conv();
    for (double y = 1900.5; y < 2020.0; y += 3.7) {
        const double x = year_to_jd(y);
        // The inverse must agree within a millisecond.
        EXPECT_NEAR(conv.tt_to_ut1(conv.ut1_to_tt(x)), x, 1e-3 / 86400.0) << y;
        EXPECT_NEAR((conv.ut1_to_tt(x) - x) * 86400.0, conv.delta_t(y), 1e-4);
    }
    // year_to_jd counts 365.25-day years from 2000.0 at JD 2451545.0.
    EXPECT_EQ(year_to_jd(2000.0), 2451545.0);
    EXPECT_EQ(year_to_jd(2001.0), 2451545.0 + 365.25);
}

// A point without values throws exception_undef_time from both UT1 accessors. set_ut1_jd makes TT
// valid and marks UTC invalid, even when UTC was set before. ensure_tt fills jd_tt from the UTC
// stamp through utc_to_tt and keeps UTC valid.
TEST(TimePointTest, ValuesComeFromUt1OrUtcOrNotAtAll) {
    TIME_conv conv = small_conv();
    TIME_point empty(&conv);
    EXPECT_FALSE(empty.tt_valid);
    EXPECT_FALSE(empty.utc_valid);
    expect_stamp(empty.utc, TIME_stamp());
    EXPECT_THROW(empty.ut1_jd(), general_time::exception_undef_time);
    EXPECT_THROW(empty.ut1_stamp(), general_time::exception_undef_time);

    TIME_point from_ut1(&conv);
    from_ut1.utc_valid = true;
    from_ut1.set_ut1_jd(year_to_jd(2010.0));
    EXPECT_TRUE(from_ut1.tt_valid);
    EXPECT_FALSE(from_ut1.utc_valid);
    EXPECT_NEAR(from_ut1.ut1_jd(), year_to_jd(2010.0), 1e-3 / 86400.0);
    expect_stamp(from_ut1.ut1_stamp(), conv.jd_to_stamp_value(from_ut1.ut1_jd()));

    TIME_point from_utc(&conv);
    from_utc.utc = stamp(2018, 3, 1, 6);
    from_utc.utc_valid = true;
    from_utc.ensure_tt();
    EXPECT_TRUE(from_utc.tt_valid);
    EXPECT_TRUE(from_utc.utc_valid);
    EXPECT_EQ(from_utc.jd_tt, conv.utc_to_tt(stamp(2018, 3, 1, 6)));
}

}  // namespace
