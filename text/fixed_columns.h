#pragma once
// Reads one line of a fixed-column text file (orbital elements, Earth
// orientation data) by a table of field codes such as "A14" or "F10": a letter
// for the field's kind and its width (for P, a column counted from 1). A table
// is an array of codes ended by a null pointer.
//
//   code  stores (into)                       field without a digit   check accepts
//   X     nothing; skips n characters         -                       always
//   P     nothing; read position := column n  -                       always
//   A     the n characters and a NUL (text)   the same                anything
//   a     nothing, its place is ignored       -                       bytes below 0x80
//   S     -1 if a '-' occurs, else +1 (int32) +1                      blanks and one sign
//   F D   decimal value (double)              unset_value             a number
//   f d   as F                                unset_value             a number or blanks
//   L     value in extended precision (double) unset_value            a number
//   l     as L                                unset_value             a number or blanks
//   E     as F                                0.0                     a number
//   e     as E                                0.0                     a number or blanks
//   M     as L                                0.0                     a number
//   m     as M                                0.0                     a number or blanks
//   I     decimal integer (int32)             0                       an integer
//   i     as I                                0                       an integer or blanks
//   J     as I                                INT32_MIN (missing)     an integer
//   j     as J                                INT32_MIN               an integer or blanks
//   other nothing, takes a place              -                       always
//
// Every code but X and P takes the next output place. Characters beyond the end
// of the line read as blanks, so a short line never makes the parser read past
// its end. A NUL is an ordinary character of its own field: a stray one, as a
// crash leaves in a file, spoils that field only, never the columns after it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

// One output place of parse_fixed_columns. A null place skips its field; a
// place of the wrong kind for its code (say an int for an F field) is a caller
// error and also stores nothing. A text place smaller than the field keeps as
// much of the field as fits before its NUL.
class FieldOutput {
  public:
    FieldOutput(std::nullptr_t) noexcept {}
    FieldOutput(std::int32_t* place) noexcept : place_(place) {}
    FieldOutput(double* place) noexcept : place_(place) {}
    FieldOutput(std::span<char> text) noexcept : place_(text) {}
    template <std::size_t N>
    FieldOutput(char (&text)[N]) noexcept : place_(std::span<char>(text)) {}

    using Place = std::variant<std::monostate, std::int32_t*, double*, std::span<char>>;
    const Place& place() const noexcept { return place_; }

  private:
    Place place_;
};

// Whether every field of line fits its code in table.
bool check_fixed_columns(std::string_view line, const char* const* table);

// Stores the fields of line by table into outputs, one per code other than X
// and P, in table order. Codes beyond the last output store nothing. It does
// not check the fields: call check_fixed_columns first where that matters.
void parse_fixed_columns(std::string_view line, const char* const* table,
                         std::initializer_list<FieldOutput> outputs);
