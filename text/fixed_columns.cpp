/*
 * Reads a fixed-column line by walking a table of field codes with one FieldReader: each code
 * decodes to a letter and a width, X and P only move the read position, and every other code takes
 * a blank-padded field of that width. check_fixed_columns tests each field against its letter's
 * rule; parse_fixed_columns converts each field into the next output place.
 */
#include "text/fixed_columns.h"

#include <algorithm>
#include <limits>
#include <string>

#include "text/decimal_text.h"
#include "text/text_helpers.h"
#include "text/unset_value.h"

namespace {

struct FieldCode {
    char letter = 0;
    std::size_t width = 0;
};

// The letter and the decimal number after it; no digits give 0.
FieldCode decode(const char* code) {
    FieldCode field;
    field.letter = code[0];
    if (field.letter == 0) return field;
    // Digits end at the first non-digit or the code's NUL, so "F10.3" gives width 10 and a bare
    // "A" width 0.
    for (const char* p = code + 1; *p >= '0' && *p <= '9'; ++p) {
        field.width = field.width * 10 + static_cast<std::size_t>(*p - '0');
    }
    return field;
}

// Walks a line field by field, padding it with blanks past its end.
class FieldReader {
  public:
    explicit FieldReader(std::string_view line) : line_(line) {}

    // Applies X and P; true when code describes no field.
    bool move(const FieldCode& code) {
        if (code.letter == 'X') {
            position_ += code.width;
            return true;
        }
        if (code.letter == 'P') {
            // P counts columns from 1: P11 puts the next field at index 10, and P0 acts like P1.
            position_ = code.width > 0 ? code.width - 1 : 0;
            return true;
        }
        return false;
    }

    // The next field of width characters; the read position moves past it.
    const std::string& take(std::size_t width) {
        // Blanks first, then overlaid with whatever remains of the line: a 12-character line at
        // position 10 with width 5 gives its last two characters and three blanks; at or past the
        // end, all blanks.
        field_.assign(width, ' ');
        if (position_ < line_.size()) {
            const std::size_t present = std::min(width, line_.size() - position_);
            field_.replace(0, present, line_.substr(position_, present));
        }
        position_ += width;
        // The reference stays valid only until the next take, which reuses the same buffer.
        return field_;
    }

    void skip(std::size_t width) { position_ += width; }

  private:
    std::string_view line_;
    std::size_t position_ = 0;
    std::string field_;
};

bool has_digit(const std::string& field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_blank(const std::string& field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == ' '; });
}

bool is_real(const std::string& field) {
    return is_number_text(field.data(), static_cast<std::uint32_t>(field.size()), true, true, true,
                          true);
}

bool is_integer(const std::string& field) {
    return is_number_text(field.data(), static_cast<std::uint32_t>(field.size()), true, true, false,
                          false);
}

bool field_fits(char letter, const std::string& field) {
    switch (letter) {
        case 'a':
            return std::all_of(field.begin(), field.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        case 'S': {
            // Blanks and at most one '+' or '-'; an all-blank field passes.
            int signs = 0;
            for (char c : field) {
                if (c == '+' || c == '-') {
                    ++signs;
                } else if (c != ' ') {
                    return false;
                }
            }
            return signs <= 1;
        }
        case 'F':
        case 'D':
        case 'L':
        case 'E':
        case 'M':
            return is_real(field);
        case 'f':
        case 'd':
        case 'l':
        case 'e':
        case 'm':
            // Lower-case letters also pass an all-blank field, which store_field then turns into
            // the letter's default.
            return all_blank(field) || is_real(field);
        case 'I':
        case 'J':
            return is_integer(field);
        case 'i':
        case 'j':
            return all_blank(field) || is_integer(field);
        default:
            return true;
    }
}

void store_double(const FieldOutput& output, double value) {
    // A place of another kind, or a null pointer of the right kind, stores nothing.
    if (auto place = std::get_if<double*>(&output.place()); place != nullptr && *place != nullptr) {
        **place = value;
    }
}

void store_int(const FieldOutput& output, std::int32_t value) {
    if (auto place = std::get_if<std::int32_t*>(&output.place());
        place != nullptr && *place != nullptr) {
        **place = value;
    }
}

void store_text(const FieldOutput& output, const std::string& field) {
    auto place = std::get_if<std::span<char>>(&output.place());
    if (place == nullptr || place->empty()) return;
    // One byte is kept for the NUL: a 10-byte place takes at most 9 field characters.
    const std::size_t n = std::min(field.size(), place->size() - 1);
    std::copy_n(field.begin(), n, place->begin());
    (*place)[n] = '\0';
}

void store_field(char letter, const std::string& field, const FieldOutput& output) {
    constexpr std::int32_t missing_int = std::numeric_limits<std::int32_t>::min();
    // Any digit anywhere decides between converting and the default, so a field of blanks and a
    // '-' stores unset_value for F.
    const bool digits = has_digit(field);
    switch (letter) {
        case 'A':
            store_text(output, field);
            break;
        case 'S':
            // Only a '-' matters: a blank field or a '+' gives +1.
            store_int(output, field.find('-') != std::string::npos ? -1 : 1);
            break;
        case 'F':
        case 'D':
        case 'f':
        case 'd':
            store_double(output, digits ? decimal_double(field) : unset_value);
            break;
        case 'L':
        case 'l':
            store_double(output, digits ? decimal_double_extended(field) : unset_value);
            break;
        case 'E':
        case 'e':
            store_double(output, digits ? decimal_double(field) : 0.0);
            break;
        case 'M':
        case 'm':
            store_double(output, digits ? decimal_double_extended(field) : 0.0);
            break;
        case 'I':
        case 'i':
            store_int(output, decimal_int(field));
            break;
        case 'J':
        case 'j':
            store_int(output, digits ? decimal_int(field) : missing_int);
            break;
        default:
            break;
    }
}

}  // namespace

bool check_fixed_columns(std::string_view line, const char* const* table) {
    FieldReader reader(line);
    for (; *table != nullptr; ++table) {
        const FieldCode code = decode(*table);
        if (reader.move(code)) continue;
        // The first field that does not fit ends the check; later codes are not read.
        if (!field_fits(code.letter, reader.take(code.width))) return false;
    }
    return true;
}

void parse_fixed_columns(std::string_view line, const char* const* table,
                         std::initializer_list<FieldOutput> outputs) {
    FieldReader reader(line);
    auto output = outputs.begin();
    for (; *table != nullptr; ++table) {
        const FieldCode code = decode(*table);
        if (reader.move(code)) continue;
        // Past the last output, or for a nullptr output, the field is skipped unread, yet the
        // position still moves by its width so later columns stay aligned.
        if (output == outputs.end() || std::holds_alternative<std::monostate>(output->place())) {
            reader.skip(code.width);
        } else {
            store_field(code.letter, reader.take(code.width), *output);
        }
        // Each field-taking code, even one with an unknown letter, uses up one output place.
        if (output != outputs.end()) ++output;
    }
}
