#pragma once
// Conversion of the observatory's leap-second table (tai-utc.dat) and
// Earth-orientation file (finals.data) into a UTC data file, through two
// intermediate text files that stay on disk after a success:
//   A. tai-utc.dat is checked column by column and written as the span text
//      file, one normalised line per span;
//   B. every fifth finals.data line gives a DeltaT row (TAI - UTC in whole
//      seconds + 32.184 - (UT1 - UTC)) after the built-in DeltaT table, in the
//      DeltaT text file;
//   C. both text files are read back, the DeltaT extrapolation is fitted to the
//      last twelve rows and the UTC data file is written.

#include <string>

// Returns the empty text on success, otherwise the one message of the first
// failure, which names the input file it is about and, where there is one,
// its line; a failure with the conversion's own files (the two text files and
// the output) names their folder and the system's reason. Files that give no
// usable data (no span, no used finals.data line, a used line without its
// numbers or with a date that does not follow the rows before it, values the
// UTC data file cannot hold) fail too, and so does a read error or a line too
// long for its file, before the output is created. A byte-order mark before a
// line is passed over. Every file that was opened is closed again, and a
// failure removes every file the conversion made.
std::string convert_utc_files(const std::string& finals_path, const std::string& tai_utc_path,
                              const std::string& span_text_path,
                              const std::string& deltat_text_path, const std::string& output_path);
