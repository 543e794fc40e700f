#pragma once
// Time scales: calendar date-times, Julian Dates, UTC, UT1 and TT.
//
// A Julian Date (JD) is a day count whose integer values fall on noon; MJD =
// JD - 2400000.5; a decimal year y is JD = (y - 2000) * 365.25 + 2451545
// (Julian years from J2000.0). Dates from 1582-10-15 on are Gregorian, earlier
// ones Julian; years before 1 count 0, -1, -2, ... (astronomical numbering).
// No operation checks its input: out-of-range members go through the formulas
// as they are. Nothing here touches a file or a window.
//
// References:
//   J. Meeus, Astronomical Algorithms, 2nd ed., Willmann-Bell 1998, ch. 7
//     (Julian Day; the reference dates the tests compare with).
//   TT = TAI + 32.184 s: IERS Conventions (2010), IERS Technical Note 36, ch. 10.
//   TAI - UTC by span, tai_utc + (MJD - mjd0) * rate: the layout of the
//     observatory's leap-second table tai-utc.dat (USNO).
//   DeltaT before the table, 1360 + 320 u + 44.3 u^2 s with u in centuries
//     from 1800: F. R. Stephenson and L. V. Morrison, Phil. Trans. R. Soc.
//     Lond. A 313 (1984) 47-70.

#include <cstdint>
#include <vector>

struct TUTCspan;

// Given: two calendar dates as (year, month, day). Returns: negative when the
// first lies before the second, 0 when they are equal, else positive; the
// comparison is lexicographic, so out-of-range months and days compare as
// numbers, not as the dates they would roll over to.
int compare_dates(std::int64_t y1, std::int64_t m1, std::int64_t d1, std::int64_t y2,
                  std::int64_t m2, std::int64_t d2);

// A calendar date and time of day. No member is range-checked.
struct TIME_stamp {
    std::int32_t year = 0;
    std::uint16_t month = 1;
    std::uint16_t day = 1;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;

    TIME_stamp() = default;
    TIME_stamp(std::int32_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
               std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond);

    // -1 when a is earlier, 0 when equal, 1 when a is later.
    static std::int32_t compare(const TIME_stamp& a, const TIME_stamp& b);
    // -1 when this stamp's date lies before the given date, else 0; the time
    // of day plays no part.
    std::int32_t before_date(std::int32_t year, std::int32_t month, std::int32_t day) const;
    std::int32_t before_span(const TUTCspan& span) const;
};

// One span of the leap-second table: from its start date (UTC, 0h) on,
// TAI - UTC = tai_utc + (MJD - mjd0) * rate seconds.
struct TUTCspan {
    std::int32_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    double tai_utc = 0.0;
    float mjd0 = 0.0F;
    float rate = 0.0F;
};

// One row of the DeltaT table: DeltaT = TT - UT1 in seconds at a decimal year.
struct TDELTATspan {
    float year = 0.0F;
    float delta_t = 0.0F;
};

// A calendar date without time of day.
struct TIME_date {
    std::int32_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
};

// The data of one UTC data file and the conversions that use them. An object
// that holds no file (not loaded) answers DeltaT 0 and takes UTC as TT.
class TIME_conv {
  public:
    // An object holding no file: the reform date 1582-10-15 (JD 2299160.5),
    // empty tables, not loaded.
    TIME_conv();

    // Given: a calendar date-time in the calendar that the reform date picks
    // (the stamp's date compared with it). Returns: its JD. Whole and half
    // days come out exact; the time of day adds ((ms/1000 + s)/60 + min)/60 +
    // h)/24. Day 0 is the last day of the month before, month 0 December and
    // month 13 January of the neighbouring years, as the formula falls.
    double stamp_to_jd(const TIME_stamp& stamp) const;
    // Given: a JD. Fills: the calendar date-time, Julian before reform_jd and
    // Gregorian from it; every member truncated, none rounded, so a JD a
    // nanosecond before noon reads 11:59:59.999. A JD that is not finite or
    // farther than 7e11 days from 0 (beyond an int32 year) gives the default
    // stamp 0-01-01 00:00:00.000.
    void jd_to_stamp(double jd, TIME_stamp& stamp) const;
    TIME_stamp jd_to_stamp_value(double jd) const;
    // Given: a decimal year. Returns: DeltaT = TT - UT1 in seconds: 0 when not
    // loaded; before the table's first year the parabola of Stephenson and
    // Morrison (1360 s at 1800); after its last year the loaded extrapolation
    // (deltat_a * y + deltat_b) * y + deltat_c; inside it, linear between the
    // two rows around y (the last interval serves its own end year).
    // Remembers the interval it found so that lookups for neighbouring years
    // finish quickly.
    double delta_t(double year);
    // Given: a UTC date-time. Returns: the JD in TT. Before the first leap-
    // second span TT - UTC is taken as DeltaT (UTC counted as UT1); from a
    // span's start date on, TT = UTC + 32.184 s + tai_utc + (MJD - mjd0) *
    // rate, with the span chosen by date alone (a leap second takes effect at
    // 0h of its start date). Not loaded: the JD of the stamp itself.
    double utc_to_tt(const TIME_stamp& utc);
    // Given: a JD in UT1. Returns: the JD in TT, UT1 + DeltaT at that instant.
    double ut1_to_tt(double jd_ut1);
    // Given: a JD in TT. Returns: the JD in UT1. DeltaT belongs to the UT1
    // instant sought, so three fixed-point steps are taken; inside the table
    // the round trip with ut1_to_tt agrees to well below a millisecond.
    double tt_to_ut1(double jd_tt);

    std::int32_t reform_year;
    std::int32_t reform_month;
    std::int32_t reform_day;
    double reform_jd;
    std::vector<TUTCspan> utc_spans;        // ascending by start date
    std::vector<TDELTATspan> deltat_table;  // ascending by year
    std::int32_t search_index;              // interval of the last lookup, -1 = none
    TIME_date last_observation;             // last observed Earth-orientation record
    // DeltaT after the table: (deltat_a * y + deltat_b) * y + deltat_c.
    double deltat_a;
    double deltat_b;
    double deltat_c;
    bool loaded;

  private:
    std::int32_t find_deltat_interval(double year);
};

// Given: a decimal year. Returns: its JD, (year - 2000) * 365.25 + 2451545.
double year_to_jd(double year);

namespace general_time {
// Thrown when a time point is asked for a value it does not hold.
struct exception_undef_time {};
}  // namespace general_time

// One instant bound to a TIME_conv, which must outlive it.
class TIME_point {
  public:
    explicit TIME_point(TIME_conv* conv);

    void set_ut1_jd(double jd_ut1);
    // Makes jd_tt valid from utc, or throws general_time::exception_undef_time.
    void ensure_tt();
    double ut1_jd();
    TIME_stamp ut1_stamp();

    TIME_conv* conv;
    bool tt_valid;
    bool utc_valid;
    double jd_tt;
    TIME_stamp utc;
};
