#pragma once
// The command-channel upload: a file written with ordinary text commands on the
// command link, in blocks of 10240 bytes sent as escaped chunks of 512 bytes,
// each block checked by the file's size on the controller and sent again, after
// cutting the file back, when the size is wrong.

#include <cstdint>
#include <span>
#include <string>

// Escapes chunk bytes so that they can stand inside a command: the text holds
// no zero byte, '#', ':' or ','. '^' is the escape character.
std::string escape_command_text(std::span<const std::uint8_t> bytes);

// The decimal text of a number, as "%d" writes it.
std::string int_to_string(int value);
