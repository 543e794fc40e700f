#!/usr/bin/env python3
"""Writes builtin_deltat_table.cpp, the DeltaT table that every UTC data
conversion starts from, out of the U.S. Naval Observatory's published series.

Run once by hand when the table has to change:
    python3 make_builtin_deltat_table.py <folder with the series>
The folder holds historic_deltat.data (half-yearly, 1657-1984), deltat.data
(monthly, 1973 on), finals.all (daily Earth orientation, 1973 on) and
tai-utc.dat. The build never runs this script.

Rows: every 50 years from -500 to 1600, every 10 years to 1640, yearly to
1972, then monthly to 1991.91666666; the monthly years are 1972 + k/12 cut
after eight decimals. Some rows have fixed values (ANCHORS below); the series
are bent smoothly onto them, so that no row jumps where an anchor sits.
"""

import pathlib
import sys
from fractions import Fraction as F

ANCHORS = {-500: F(16800), 0: F(10600), 1000: F(1600), 1600: F(98), 1640: F(62),
           1700: F("9.074"), 1800: F("13.7"), 1893: F("-6.64"), 1900: F("-2.72"),
           1972: F("42.2272")}
LAST_ROW = F("58.2390")  # 1991 December, from finals.all (see monthly_rows)

HEADER = [
    "' DeltaT table: DeltaT = TT - UT1 in seconds.",
    "' You may edit this table to enter your own DeltaT values,",
    "' one row per year: the decimal year, then its DeltaT value.",
    "' The rows must stay ordered by year, the oldest first.",
    "'        year            DeltaT",
]

# Any finals.all from 1973 on will do: the values before 1992 no longer change.
FINALS_FILE = "finals.all.2026-07"

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def long_term(year):
    """The long-term parabola of tidal braking, -20 + 32 u^2 with u in
    centuries from 1820, which gives the shape between the early anchors
    (L. V. Morrison and F. R. Stephenson, J. Hist. Astron. 35 (2004) 327-336)."""
    u = (F(year) - 1820) / 100
    return -20 + 32 * u * u


def bent(value_at, year, left, right):
    """value_at(year) moved by a correction that runs linearly from the
    anchor at left to the anchor at right, so both anchors come out exact."""
    c_left = ANCHORS[left] - value_at(left)
    c_right = ANCHORS[right] - value_at(right)
    return value_at(year) + c_left + (c_right - c_left) * (F(year) - left) / (right - left)


def read_historic(folder):
    """historic_deltat.data: two header lines, then year, TDT-UT1, ..."""
    series = {}
    for line in (folder / "historic_deltat.data").read_text().splitlines()[2:]:
        fields = line.split()
        if len(fields) >= 2:
            series[F(fields[0])] = F(fields[1])
    return series


def read_monthly(folder):
    """deltat.data: year, month, day (always 1), DeltaT."""
    series = {}
    for line in (folder / "deltat.data").read_text().splitlines():
        fields = line.split()
        if len(fields) == 4:
            series[(int(fields[0]), int(fields[1]))] = F(fields[3])
    return series


def whole_seconds_on(folder, date):
    """TAI - UTC in whole seconds on a date (1972 on), from tai-utc.dat."""
    seconds = None
    for line in (folder / "tai-utc.dat").read_text().splitlines():
        start = (int(line[1:5]), MONTHS.index(line[6:9]) + 1, int(line[10:12]))
        if start <= date:
            seconds = F(line[36:48].strip())
    return seconds


def finals_deltat(folder, date):
    """DeltaT = TAI - UTC + 32.184 - (UT1 - UTC) for the finals.all line of a
    date, with the final (Bulletin B) UT1 - UTC of columns 155-165."""
    year, month, day = date
    key = "%02d%2d%2d" % (year % 100, month, day)
    for line in (folder / FINALS_FILE).read_text().splitlines():
        if line[0:6] == key:
            return whole_seconds_on(folder, date) + F("32.184") - F(line[154:165].strip())
    raise SystemExit("finals.all holds no line for %s" % (date,))


def early_rows():
    """-500 to 1600 by 50 years, 1610 to 1640 by 10: the parabola bent onto
    the anchors, rounded to 0.1 s as befits values this uncertain."""
    rows = []
    sections = [(-500, 0), (0, 1000), (1000, 1600), (1600, 1640)]
    years = list(range(-500, 1601, 50)) + list(range(1610, 1641, 10))
    for year in years:
        left, right = next(s for s in sections if s[0] <= year <= s[1])
        rows.append((F(year), round(bent(long_term, year, left, right), 1)))
    return rows


def yearly_rows(historic):
    """1641 to 1972: historic_deltat.data from 1657, bent onto the anchors
    from 1700 on (before 1700 the 1700 correction holds); 1641 to 1656, which
    the series does not reach, run straight from the 1640 anchor to 1657."""
    anchors = [1700, 1800, 1893, 1900, 1972]

    def series(year):
        return historic[F(year)]

    def corrected(year):
        if year <= 1700:
            return series(year) + ANCHORS[1700] - series(1700)
        left = max(a for a in anchors if a < year)
        right = min(a for a in anchors if a >= year)
        return bent(series, year, left, right)

    rows = []
    for year in range(1641, 1973):
        if year < 1657:
            value = ANCHORS[1640] + (corrected(1657) - ANCHORS[1640]) * (year - 1640) / 17
        else:
            value = corrected(year)
        rows.append((F(year), value))
    return rows


def monthly_rows(folder, historic, monthly):
    """1972 February to 1991 December. 1972 February to 1973 January lie
    between the half-yearly values of historic_deltat.data (the 1972 anchor
    in place of its 1972.0); 1973 February to 1991 November are deltat.data;
    1991 December is finals.all, whose final UT1 - UTC gives 58.2390 where
    deltat.data rounds to 58.2389."""
    points = [(F(1972), ANCHORS[1972]), (F("1972.5"), historic[F("1972.5")]),
              (F(1973), historic[F(1973)])]
    rows = []
    for k in range(1, 240):
        year = F(int(1972 * 10**8 + k * 10**8 // 12), 10**8)  # cut after eight decimals
        month_index = 1 + k  # 1 = January 1972
        calendar = (1972 + (month_index - 1) // 12, (month_index - 1) % 12 + 1)
        if k <= 12:
            x = 1972 + F(k, 12)
            (x0, v0), (x1, v1) = points[0:2] if x <= points[1][0] else points[1:3]
            value = v0 + (v1 - v0) * (x - x0) / (x1 - x0)
        elif k < 239:
            value = monthly[calendar]
        else:
            value = finals_deltat(folder, (1991, 12, 1))
            if round(value, 4) != LAST_ROW:
                raise SystemExit("finals.all gives %s for 1991 December" % float(value))
        rows.append((year, value))
    return rows


def format_fixed(value, decimals, width):
    """value rounded half to even at the given decimals, right-aligned."""
    scaled = round(F(value) * 10**decimals)
    sign = "-" if scaled < 0 else ""
    whole, part = divmod(abs(scaled), 10**decimals)
    return ("%s%d.%0*d" % (sign, whole, decimals, part)).rjust(width)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_builtin_deltat_table.py <folder with the series>")
    folder = pathlib.Path(sys.argv[1])
    historic = read_historic(folder)
    monthly = read_monthly(folder)
    rows = early_rows() + yearly_rows(historic) + monthly_rows(folder, historic, monthly)

    if len(rows) != 618:
        raise SystemExit("expected 618 rows, made %d" % len(rows))
    if any(a[0] >= b[0] for a, b in zip(rows, rows[1:])):
        raise SystemExit("years do not rise strictly")
    texts = [format_fixed(y, 8, 13) + " " * 9 + format_fixed(v, 4, 10) for y, v in rows]
    values = dict((t[:13].strip(), F(t[22:].strip())) for t in texts)
    for year, value in list(ANCHORS.items()) + [("1991.91666666", LAST_ROW)]:
        key = format_fixed(year, 8, 13).strip() if not isinstance(year, str) else year
        if values[key] != value:
            raise SystemExit("row %s is %s, not %s" % (key, values[key], value))
    if min(values.values()) != ANCHORS[1893] or list(values.values()).count(ANCHORS[1893]) != 1:
        raise SystemExit("1893 is not the one smallest value")

    out = [
        "// Generated by make_builtin_deltat_table.py from the U.S. Naval Observatory's",
        "// DeltaT series; change the script and run it again rather than editing this.",
        '#include "timedata/builtin_deltat_table.h"',
        "",
        "const char builtin_deltat_table_text[] =",
    ]
    out += ['    "%s\\r\\n"' % line for line in HEADER + texts]
    out[-1] += ";"
    target = pathlib.Path(__file__).with_name("builtin_deltat_table.cpp")
    target.write_text("\n".join(out) + "\n")
    print("wrote %s: %d rows" % (target, len(texts)))
    print("-500..1640: long-term parabola bent onto the anchors (no series reaches back)")
    print("1641..1656: straight from the 1640 anchor to the corrected 1657 value")
    print("1657..1972: historic_deltat.data, bent onto 1700, 1800, 1893, 1900, 1972")
    print("1972.08333333..1973.00000000: historic_deltat.data half-yearly, interpolated")
    print("1973.08333333..1991.83333333: deltat.data")
    print("1991.91666666: finals.all (Bulletin B UT1-UTC)")


if __name__ == "__main__":
    main()
