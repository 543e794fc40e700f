#pragma once
// Text to number as the catalogues read it: leading white space skipped, an
// optional sign, then as much as continues the number; 0 when there is none.
// Unlike atoi/strtod these never depend on the process locale (the GUI toolkit
// sets it from the environment, where a decimal comma would break "1.5").

#include <cstdint>
#include <string_view>

// Integer value; values beyond the int32 range are clamped to it.
std::int32_t decimal_int(std::string_view text);

// Decimal floating-point value, rounded once to double.
double decimal_double(std::string_view text);

// Decimal floating-point value converted in extended precision, then rounded
// to double (the result may differ from decimal_double in the last bit).
double decimal_double_extended(std::string_view text);
