#pragma once
// Small readers of the commands' text, shared by the command sets.

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

inline bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A whole decimal number, digits only; nothing for anything else.
std::optional<std::int64_t> whole_number(const std::string& text);

}  // namespace sim
