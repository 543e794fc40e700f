/*
 * Converts between calendar stamps and Julian Dates, and between the UTC, UT1 and TT scales.
 * stamp_to_jd and jd_to_stamp do the calendar arithmetic, with the reform date choosing Julian or
 * Gregorian. delta_t interpolates the loaded DeltaT rows, and utc_to_tt, ut1_to_tt and tt_to_ut1
 * combine both parts. Because delta_t stores search_index between calls, the conversions that
 * reach it are non-const. TIME_point keeps one instant as TT, filled either from a UT1 JD or on
 * demand from a UTC stamp.
 */
#include "time_conv.h"

#include <cmath>

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double jd_j2000 = 2451545.0;
constexpr double days_per_year = 365.25;
constexpr double tt_minus_tai = 32.184;
constexpr double mjd_offset = 2400000.5;

// Past this many days from JD 0 the year no longer fits an int32; such a JD
// (or a NaN, which only corrupt data produce) gives the default stamp rather
// than undefined integer conversions.
constexpr double largest_convertible_jd = 7.0e11;

// Floor division, as every division of a possibly negative integer here is.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero. Stepping down once when the remainder is non-zero and
    // the signs differ gives the floor, so floor_div(-1, 4) is -1, not 0.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

double decimal_year_of_jd(double jd) {
    return (jd - jd_j2000) / days_per_year + 2000.0;
}

}  // namespace

int compare_dates(std::int64_t y1, std::int64_t m1, std::int64_t d1, std::int64_t y2,
                  std::int64_t m2, std::int64_t d2) {
    if (y1 != y2) return y1 < y2 ? -1 : 1;
    if (m1 != m2) return m1 < m2 ? -1 : 1;
    if (d1 != d2) return d1 < d2 ? -1 : 1;
    return 0;
}

TIME_stamp::TIME_stamp(std::int32_t year_, std::uint16_t month_, std::uint16_t day_,
                       std::uint16_t hour_, std::uint16_t minute_, std::uint16_t second_,
                       std::uint16_t millisecond_)
    : year(year_),
      month(month_),
      day(day_),
      hour(hour_),
      minute(minute_),
      second(second_),
      millisecond(millisecond_) {}

std::int32_t TIME_stamp::compare(const TIME_stamp& a, const TIME_stamp& b) {
    // Fields are compared most significant first. All are widened to int64, so the signed year and
    // the unsigned fields compare as plain numbers.
    const std::int64_t left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond};
    const std::int64_t right[] = {b.year,   b.month,  b.day,        b.hour,
                                  b.minute, b.second, b.millisecond};
    for (int i = 0; i < 7; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

std::int32_t TIME_stamp::before_date(std::int32_t year_, std::int32_t month_,
                                     std::int32_t day_) const {
    // Only the date takes part, and the result is never 1: equal and later dates both give 0.
    return compare_dates(year, month, day, year_, month_, day_) < 0 ? -1 : 0;
}

std::int32_t TIME_stamp::before_span(const TUTCspan& span) const {
    return before_date(span.year, span.month, span.day);
}

TIME_conv::TIME_conv()
    : reform_year(1582),
      reform_month(10),
      reform_day(15),
      reform_jd(2299160.5),
      search_index(-1),
      deltat_a(0.0),
      deltat_b(0.0),
      deltat_c(0.0),
      loaded(false) {}

double TIME_conv::stamp_to_jd(const TIME_stamp& stamp) const {
    std::int64_t y = stamp.year;
    std::int64_t m = stamp.month;
    const std::int64_t d = stamp.day;
    // The calendar is chosen from the stamp's own date, before the shift below changes y and m.
    const bool gregorian = compare_dates(y, m, d, reform_year, reform_month, reform_day) >= 0;
    // January and February count as months 13 and 14 of the year before, which puts a leap day at
    // the end of the counted year.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // trunc(30.6 * M - 91.4) in integers, exact where the floating-point
    // product would land a hair below a whole number.
    const std::int64_t n = (306 * m - 914) / 10 + d;
    double jd0 = 0.0;
    // For 2000-01-01 12:00, m = 13, y = 1999 and n = 307. Then 307 + 729635 + 499 - 19 + 4 +
    // 1721118.5 = 2451544.5, and noon adds 0.5 to give 2451545.0.
    if (gregorian) {
        jd0 = static_cast<double>(n + 365 * y + floor_div(y, 4) - floor_div(y, 100) +
                                  floor_div(y, 400)) +
              1721118.5;
    } else {
        jd0 = static_cast<double>(n + 365 * y + floor_div(y, 4)) + 1721116.5;
    }
    return jd0 + (((stamp.millisecond * 0.001 + stamp.second) / 60.0 + stamp.minute) / 60.0 +
                  stamp.hour) /
                     24.0;
}

void TIME_conv::jd_to_stamp(double jd, TIME_stamp& stamp) const {
    // The comparison is negated so that a NaN, for which every comparison is false, also takes
    // this branch.
    if (!(std::fabs(jd) < largest_convertible_jd)) {
        stamp = TIME_stamp();
        return;
    }
    std::int64_t c = 0;
    std::int64_t d = 0;
    double f = 0.0;
    // The calendar is picked by reform_jd, not by the reform date fields, so both must describe
    // the same instant.
    if (jd >= reform_jd) {
        const double j = jd - 1721118.5;
        const std::int64_t z = static_cast<std::int64_t>(std::floor(j));
        f = j - static_cast<double>(z);
        // a counts Gregorian centuries, and b the century leap days the Gregorian calendar leaves
        // out; adding b lets c and d come out as a year and a day of a year that starts in March.
        // For JD 2451545.0, z = 730426, a = 19, b = 15, c = 1999 and d = 307.
        const std::int64_t a = floor_div(100 * z - 25, 3652425);
        const std::int64_t b = a - floor_div(a, 4);
        c = floor_div(100 * (z + b) - 25, 36525);
        d = z + b - 365 * c - floor_div(c, 4);
    } else {
        const double j = jd - 1721116.5;
        const std::int64_t z = static_cast<std::int64_t>(std::floor(j));
        f = j - static_cast<double>(z);
        c = floor_div(100 * z - 25, 36525);
        d = z - 365 * c - floor_div(c, 4);
    }
    // Continuing the example: m = 1991 / 153 = 13 and the day is 307 - 306 = 1 plus f = 0.5. Month
    // 13 becomes January of 2000, and the half day becomes 12:00.
    const std::int64_t m = (5 * d + 456) / 153;
    const double day_with_fraction = static_cast<double>(d - (153 * m - 457) / 5) + f;
    if (m > 12) {
        stamp.year = static_cast<std::int32_t>(c + 1);
        stamp.month = static_cast<std::uint16_t>(m - 12);
    } else {
        stamp.year = static_cast<std::int32_t>(c);
        stamp.month = static_cast<std::uint16_t>(m);
    }
    // Every field is truncated, none rounded.
    stamp.day = static_cast<std::uint16_t>(std::trunc(day_with_fraction));
    double t = (day_with_fraction - stamp.day) * 24.0;
    stamp.hour = static_cast<std::uint16_t>(std::trunc(t));
    t = (t - stamp.hour) * 60.0;
    stamp.minute = static_cast<std::uint16_t>(std::trunc(t));
    t = (t - stamp.minute) * 60.0;
    stamp.second = static_cast<std::uint16_t>(std::trunc(t));
    stamp.millisecond = static_cast<std::uint16_t>(std::trunc((t - stamp.second) * 1000.0));
}

TIME_stamp TIME_conv::jd_to_stamp_value(double jd) const {
    TIME_stamp stamp;
    jd_to_stamp(jd, stamp);
    return stamp;
}

// The last row whose year is <= y, for y inside the table. Hunts outwards
// from the interval of the previous lookup, doubling the step, and bisects the
// bracket it finds; lo = -1 stands before the first row and hi = n after the
// last.
std::int32_t TIME_conv::find_deltat_interval(double y) {
    const std::int32_t n = static_cast<std::int32_t>(deltat_table.size());
    const auto year_at = [this](std::int32_t i) {
        return static_cast<double>(deltat_table[static_cast<std::size_t>(i)].year);
    };
    std::int32_t lo = -1;
    std::int32_t hi = n;
    if (search_index >= 0 && search_index < n) {
        lo = search_index;
        std::int32_t step = 1;
        // Hunting upward, the step doubles while the row at hi still lies at or before y, and hi
        // is capped at n.
        if (year_at(lo) <= y) {
            hi = lo + 1;
            while (hi < n && year_at(hi) <= y) {
                lo = hi;
                step *= 2;
                hi = lo + step;
                if (hi >= n) {
                    hi = n;
                    break;
                }
            }
        } else {
            // Hunting downward, lo moves back by doubling steps until its row lies at or before y;
            // a step past the first row sets lo to -1.
            do {
                hi = lo;
                step *= 2;
                if (step > hi) {
                    lo = -1;
                    break;
                }
                lo = hi - step;
            } while (!(year_at(lo) <= y));
        }
    }
    // Throughout the bisection the row at lo lies at or before y and the row at hi after it, with
    // -1 and n standing for the two ends of the table.
    while (hi - lo > 1) {
        const std::int32_t mid = static_cast<std::int32_t>(floor_div(hi + lo, 2));
        if (year_at(mid) > y) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

double TIME_conv::delta_t(double y) {
    // The tables may be empty when nothing is loaded, so this return comes before front() and
    // back() are used.
    if (!loaded) return 0.0;
    const double first_year = deltat_table.front().year;
    const double last_year = deltat_table.back().year;
    if (y < first_year) {
        // For y = 1700, u = -1, which gives 1360 - 320 + 44.3 = 1084.3 s.
        const double u = (y - 1800.0) * 0.01;
        return 1360.0 + 320.0 * u + 44.3 * u * u;
    }
    if (y > last_year) return (deltat_a * y + deltat_b) * y + deltat_c;
    const std::int32_t n = static_cast<std::int32_t>(deltat_table.size());
    std::int32_t i = find_deltat_interval(y);
    // A y equal to the last row's year finds that row, which has no row after it. Taking the
    // interval before it still gives exactly that row's value.
    if (i == n - 1) i = n - 2;
    // A year that is no number, or a first row that is none, leaves the
    // search before the first row: the first interval serves, never the
    // place before the table.
    if (i < 0) i = 0;
    search_index = i;
    const TDELTATspan& a = deltat_table[static_cast<std::size_t>(i)];
    const TDELTATspan& b = deltat_table[static_cast<std::size_t>(i) + 1];
    const double ya = a.year;
    const double yb = b.year;
    const double da = a.delta_t;
    const double db = b.delta_t;
    return da + (y - ya) * (db - da) / (yb - ya);
}

double TIME_conv::utc_to_tt(const TIME_stamp& utc) {
    if (!loaded) return stamp_to_jd(utc);
    const double jd = stamp_to_jd(utc);
    // A date before the first span's start date, whatever its time of day, uses DeltaT, with UTC
    // taken as UT1.
    if (utc.before_span(utc_spans.front()) != 0) {
        return jd + delta_t(decimal_year_of_jd(jd)) / seconds_per_day;
    }
    // The scan stops at the first span that starts after the stamp's date, so k - 1 is the last
    // span already begun. It starts at 1 because span 0 is already known to have begun.
    std::size_t k = 1;
    while (k < utc_spans.size() && utc.before_span(utc_spans[k]) == 0) ++k;
    const TUTCspan& span = utc_spans[k - 1];
    const double mjd = jd - mjd_offset;
    // With tai_utc = 37 s and rate 0, TT lies 69.184 s after UTC; a non-zero rate adds rate
    // seconds for each day since mjd0.
    return jd + tt_minus_tai / seconds_per_day + span.tai_utc / seconds_per_day +
           (mjd - span.mjd0) * span.rate / seconds_per_day;
}

double TIME_conv::ut1_to_tt(double jd_ut1) {
    return jd_ut1 + delta_t(decimal_year_of_jd(jd_ut1)) / seconds_per_day;
}

double TIME_conv::tt_to_ut1(double jd_tt) {
    // DeltaT belongs to the UT1 instant being sought; three evaluations
    // converge well below a millisecond.
    double u = jd_tt - delta_t(decimal_year_of_jd(jd_tt)) / seconds_per_day;
    u = jd_tt - delta_t(decimal_year_of_jd(u)) / seconds_per_day;
    u = jd_tt - delta_t(decimal_year_of_jd(u)) / seconds_per_day;
    return u;
}

double year_to_jd(double year) {
    return (year - 2000.0) * days_per_year + jd_j2000;
}

TIME_point::TIME_point(TIME_conv* conv_)
    : conv(conv_), tt_valid(false), utc_valid(false), jd_tt(0.0), utc() {}

void TIME_point::set_ut1_jd(double jd_ut1) {
    jd_tt = conv->ut1_to_tt(jd_ut1);
    tt_valid = true;
    // The utc stamp no longer describes this instant, so it is marked invalid.
    utc_valid = false;
}

void TIME_point::ensure_tt() {
    // Once tt_valid is set, jd_tt is reused without looking at utc again.
    if (tt_valid) return;
    if (!utc_valid) throw general_time::exception_undef_time();
    jd_tt = conv->utc_to_tt(utc);
    tt_valid = true;
}

double TIME_point::ut1_jd() {
    ensure_tt();
    return conv->tt_to_ut1(jd_tt);
}

TIME_stamp TIME_point::ut1_stamp() {
    return conv->jd_to_stamp_value(ut1_jd());
}
