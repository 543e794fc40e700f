#pragma once
// Undoes the escaping of the text chunks that the command-channel upload
// sends, so the controller stores the original bytes.

#include <optional>
#include <string>

namespace sim {

// "^^" -> '^', "^?" -> '#', '^' 0x80 -> 0x00, '^' 0x81 -> CR, '^' 0x82 -> LF,
// '^' 0x83 -> ':', '^' 0x84 -> ','; other bytes stand for themselves. An
// unknown or unfinished escape makes the chunk unreadable (nothing).
std::optional<std::string> unescape_command_text(const std::string& text);

}  // namespace sim
