/*
 * Reads a whole decimal number from a command's text; text longer than 12 characters, with
 * anything after the number, or giving a negative value yields nothing.
 */
#include "command_words.h"

#include <charconv>
#include <system_error>

namespace sim {

std::optional<std::int64_t> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace sim
