#pragma once
// Time scales: calendar date-times, Julian Dates, UTC, UT1 and TT.
//
// A Julian Date (JD) is a day count whose integer values fall on noon; MJD =
// JD - 2400000.5; a decimal year y is JD = (y - 2000) * 365.25 + 2451545.
// Dates from 1582-10-15 on are Gregorian, earlier ones Julian; years before 1
// count 0, -1, -2, ... No operation checks its input: out-of-range members go
// through the formulas as they are. Nothing here touches a file or a window.

#include <cstdint>
#include <vector>

struct TUTCspan;

// Lexicographic comparison of two calendar dates: negative when the first
// lies before the second, 0 when they are equal, else positive.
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
    TIME_conv();

    double stamp_to_jd(const TIME_stamp& stamp) const;
    void jd_to_stamp(double jd, TIME_stamp& stamp) const;
    TIME_stamp jd_to_stamp_value(double jd) const;
    // DeltaT in seconds for a decimal year; remembers the table interval it
    // found so that lookups for neighbouring years finish quickly.
    double delta_t(double year);
    double utc_to_tt(const TIME_stamp& utc);
    double ut1_to_tt(double jd_ut1);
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

// JD of a decimal year.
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
