/*
 * Reverses the caret escapes of a command-channel text chunk in one pass, copying plain bytes and
 * replacing each '^' and the byte after it with one output byte.
 */
#include "command_escapes.h"

#include <cstdint>

namespace sim {

std::optional<std::string> unescape_command_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^') {
            out.push_back(text[i]);
            continue;
        }
        // A '^' as the last byte fails the whole chunk, as any unknown second byte does, so
        // partial text is never returned.
        if (++i == text.size()) return std::nullopt;
        switch (static_cast<std::uint8_t>(text[i])) {
            case '^':
                out.push_back('^');
                break;
            case '?':
                out.push_back('#');
                break;
            case 0x80:
                out.push_back('\0');
                break;
            case 0x81:
                out.push_back('\r');
                break;
            case 0x82:
                out.push_back('\n');
                break;
            case 0x83:
                out.push_back(':');
                break;
            case 0x84:
                out.push_back(',');
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace sim
