#pragma once
// The DeltaT table that every UTC data conversion starts from: five comment
// lines beginning with an apostrophe, then 618 rows of a decimal year and
// DeltaT in seconds ("%13.8f         %10.4f"), each line ended by CR LF, from
// -500 to 1991 December. Made by make_builtin_deltat_table.py beside it.
//
// References: from 1657 the U.S. Naval Observatory's series historic_deltat.data,
// deltat.data and finals.all (IERS Bulletin B); before that the long-term
// parabola -20 + 32 u^2 s, u in centuries from 1820, of L. V. Morrison and
// F. R. Stephenson, J. Hist. Astron. 35 (2004) 327-336, bent onto fixed rows.

extern const char builtin_deltat_table_text[];
