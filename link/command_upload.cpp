/*
 * Builds the text pieces of the command-channel upload: chunk bytes escaped so that they can stand
 * inside a command, and numbers written as decimal text.
 */
#include "link/command_upload.h"

#include <cstdio>

std::string escape_command_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        char escaped = 0;
        switch (byte) {
        case '^': escaped = '^'; break;
        case '#': escaped = '?'; break;
        case 0x00: escaped = static_cast<char>(0x80); break;
        case '\r': escaped = static_cast<char>(0x81); break;
        case '\n': escaped = static_cast<char>(0x82); break;
        case ':': escaped = static_cast<char>(0x83); break;
        case ',': escaped = static_cast<char>(0x84); break;
        // Bytes outside the switch are copied unchanged, and continue skips the two-character
        // escape pair pushed below.
        default: text.push_back(static_cast<char>(byte)); continue;
        }
        text.push_back('^');
        text.push_back(escaped);
    }
    return text;
}

std::string int_to_string(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}
