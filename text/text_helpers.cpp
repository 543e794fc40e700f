/*
 * Stateless string helpers: trimming blanks, two ways of cutting a line into fields, cutting at a
 * set of characters, printf formatting of one double into text and dates, a syntax check for
 * numbers, and turning file text into Latin-1. Each function works only on its arguments and
 * returns a new value. The UTF-8 decoder in the unnamed namespace serves only
 * latin1_from_file_text.
 */
#include "text/text_helpers.h"

#include <cstdio>
#include <optional>

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    // An empty s or a string of blanks only gives the empty string; once this check passes,
    // find_last_not_of cannot return npos.
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::vector<std::string> split_fields(const std::string& text, char separator,
                                      bool merge_separator_runs, bool quote_handling,
                                      bool keep_quotes) {
    std::vector<std::string> fields;
    // An empty line gives no field at all, but a line holding one separator gives two empty fields
    // when merging is off.
    if (text.empty()) return fields;
    std::string current;
    bool inside_quotes = false;
    bool in_separator_run = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') break;
        if (quote_handling && c == '"') {
            inside_quotes = !inside_quotes;
            in_separator_run = false;
            if (keep_quotes) current += c;
        } else if (!inside_quotes && c == separator) {
            // Only the first separator of a run closes a field, and merging keeps the flag set for
            // the rest of the run: with commas, "a,,b" gives a and b with merging and a, an empty
            // field and b without it.
            if (!in_separator_run) {
                fields.push_back(current);
                current.clear();
            }
            if (merge_separator_runs) in_separator_run = true;
        } else {
            current += c;
            in_separator_run = false;
        }
    }
    // With merging on, a trailing run of separators leaves no empty last field. Otherwise the
    // pending text is always pushed, even when empty, so "a," gives a and an empty field.
    if (!(merge_separator_runs && in_separator_run)) fields.push_back(current);
    return fields;
}

std::vector<std::string> split_tokens(std::string_view line, std::string_view separators) {
    std::vector<std::string> tokens;
    std::size_t start = line.find_first_not_of(separators);
    // end is npos at the last token, and substr then takes the rest of the line; find_first_not_of
    // from npos returns npos, which ends the loop.
    while (start != std::string_view::npos) {
        const std::size_t end = line.find_first_of(separators, start);
        tokens.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        start = line.find_first_not_of(separators, end);
    }
    return tokens;
}

std::string string_before_any_of(const std::string& s, const std::string& set) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (set.find(s[i]) != std::string::npos) return s.substr(0, i);
    }
    return s;
}

std::string format_double(double value, const char* format) {
    char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf writes at most 511 characters and a NUL, so a longer result is cut off; a negative
    // return means an encoding error.
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
#pragma GCC diagnostic pop
    if (n < 0) return {};
    return std::string(buffer);
}

std::string date_text(double year, double month, double day) {
    return format_double(year, "%04.0f") + "-" + format_double(month, "%02.0f") + "-" +
           format_double(day, "%02.0f");
}

namespace {
// Bytes compare as signed, so 0x80 and above are never digits.
bool is_digit(char c) {
    const signed char s = static_cast<signed char>(c);
    return s >= '0' && s <= '9';
}
}  // namespace

bool is_number_text(const char* text, std::uint32_t length, bool allow_sign, bool allow_minus,
                    bool allow_point, bool allow_exponent) {
    const char* p = text;
    const char* const end = text + length;
    while (p != end && *p == ' ') ++p;
    // A text of blanks only, or of length zero, is no number.
    if (p == end) return false;
    if (allow_sign) {
        if (*p == '+') {
            ++p;
        } else if (allow_minus && *p == '-') {
            ++p;
        }
        if (p == end) return false;
    }
    int digits = 0;
    bool seen_point = false;
    // Digits and at most one point may mix in any order, so "1." and ".5" pass, while "." alone
    // fails below for want of a digit.
    while (p != end && (is_digit(*p) || *p == '.')) {
        if (*p == '.') {
            if (!allow_point || seen_point) return false;
            seen_point = true;
        } else {
            ++digits;
        }
        ++p;
    }
    if (digits == 0) return false;
    if (p == end) return true;
    // Without allow_exponent an e is left to the blank loop below, which rejects it; with it
    // "2e+10" passes but "2e" and "2e+" fail.
    if (allow_exponent && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p == end) return false;
        if (*p == '+' || *p == '-') ++p;
        if (p == end) return false;
        int exponent_digits = 0;
        while (p != end && is_digit(*p)) {
            ++exponent_digits;
            ++p;
        }
        if (exponent_digits == 0) return false;
    }
    for (; p != end; ++p) {
        if (*p != ' ') return false;
    }
    return true;
}

namespace {

// The next character of text at i as UTF-8, advancing i; nothing where the
// bytes are no well-formed UTF-8 (overlong forms, surrogates and values
// beyond U+10FFFF included).
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The bounds on the second byte carry the exceptions: E0 needs at least A0, ED at most 9F, F0
    // at least 90 and F4 at most 8F. C0, C1 and F5 and above fall through to failure.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    if (text.size() - i < length) return std::nullopt;
    const unsigned char second = byte(i + 1);
    if (second < low || second > high) return std::nullopt;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For C3 A9, c starts at 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3Fu);
    }
    i += length;
    return c;
}

}  // namespace

Latin1Text latin1_from_file_text(std::string_view text) {
    Latin1Text latin1;
    latin1.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = next_utf8(text, i);
        // One bad sequence anywhere discards the work done so far: the whole input comes back
        // unchanged, with lossy false.
        if (!c) return {std::string(text), false};
        latin1.lossy = latin1.lossy || *c > 0xFF;
        latin1.text += *c > 0xFF ? '?' : static_cast<char>(*c);
    }
    return latin1;
}
