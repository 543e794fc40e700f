#pragma once
// The DeltaT table that every UTC data conversion starts from: five comment
// lines beginning with an apostrophe, then 618 rows of a decimal year and
// DeltaT in seconds ("%13.8f         %10.4f"), each line ended by CR LF, from
// -500 to 1991 December. Made by make_builtin_deltat_table.py beside it.

extern const char builtin_deltat_table_text[];
