#pragma once
// Small text functions shared by the update procedures, the catalogues and the
// UTC data tools. They hold no state and allocate only their results.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// s without leading and trailing blanks (0x20 only; tabs, CR and LF stay).
std::string trim(const std::string& s);

// Fields of one line. Stops at the first CR or LF. With merging on, a run of
// separators ends one field; with quote handling on, '"' toggles quoting and is
// kept in the field only when keep_quotes is set.
std::vector<std::string> split_fields(const std::string& text, char separator,
                                      bool merge_separator_runs, bool quote_handling,
                                      bool keep_quotes);

// The runs of characters of line that are not separators: separators at the
// start, at the end and in runs give no empty tokens.
std::vector<std::string> split_tokens(std::string_view line, std::string_view separators);

// The beginning of s up to, not including, the first character that occurs in
// set (a NUL inside set counts). The whole of s when none occurs.
std::string string_before_any_of(const std::string& s, const std::string& set);

// The text printf produces for format with value as its one argument. The
// format must take exactly one double; the result is at most 511 characters.
std::string format_double(double value, const char* format);

// A date as the windows show it, yyyy-mm-dd, each part through format_double.
std::string date_text(double year, double month, double day);

// A text of a file that does not say its encoding, in Latin-1, as the
// catalogue files and the controller hold names. Valid UTF-8 is taken as
// UTF-8: each character becomes its Latin-1 byte, and one that has none
// becomes "?" (lossy is then set). Anything else is Latin-1 already and is
// kept byte for byte, as is ASCII.
struct Latin1Text {
    std::string text;
    bool lossy = false;
};
Latin1Text latin1_from_file_text(std::string_view text);

// Whether the first length bytes of text form one number, blanks allowed
// around it; the switches say which parts of a number are allowed.
bool is_number_text(const char* text, std::uint32_t length, bool allow_sign, bool allow_minus,
                    bool allow_point, bool allow_exponent);
