/*
 * Turns decimal text into int32 or double without the locale-dependent C functions: a shared scan
 * skips white space and one sign, integers are accumulated digit by digit with clamping, and
 * floating point goes to std::from_chars on the unsigned remainder, with the sign applied
 * afterwards.
 */
#include "text/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool is_white(char c) {
    // Space and tab through carriage return, the set C isspace gives in the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text after leading white space and one sign; negative tells the sign.
std::string_view unsigned_part(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && is_white(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return text.substr(i);
}

template <typename Float>
Float convert_float(std::string_view text) {
    bool negative = false;
    const std::string_view rest = unsigned_part(text, negative);
    // from_chars takes a sign of its own: a second one means no number.
    if (rest.empty() || rest.front() == '-' || rest.front() == '+') return 0;
    Float value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range as strtod answers it: tiny values to 0, huge ones to infinity.
        const std::string_view number = rest.substr(0, static_cast<std::size_t>(end - rest.data()));
        // E.g. "1e-400" has an exponent starting "e-" and gives 0, while "1e400" gives infinity.
        const auto e = number.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? Float(0) : std::numeric_limits<Float>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    // Negating afterwards means "-1e-400" gives negative zero.
    return negative ? -value : value;
}

}  // namespace

std::int32_t decimal_int(std::string_view text) {
    bool negative = false;
    const std::string_view rest = unsigned_part(text, negative);
    // 2^31 caps the running value, so the int64 never overflows however many digits follow, and it
    // equals the magnitude of INT32_MIN.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') break;
        value = std::min(value * 10 + (c - '0'), limit);
    }
    // E.g. "-99999999999" clamps to 2147483648 and gives INT32_MIN here, while "3000000000" gives
    // 2147483647 below.
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min(value, limit - 1));
}

double decimal_double(std::string_view text) {
    return convert_float<double>(text);
}

double decimal_double_extended(std::string_view text) {
    return static_cast<double>(convert_float<long double>(text));
}
