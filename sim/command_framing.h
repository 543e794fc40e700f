#pragma once
// Splits what arrives on a connection into the probe and whole commands. A
// '#' may lead a command or the probe ('#' and 0x06); ':' or '!' starts a
// command that runs to the next '#'. Everything else is noise, kept until the
// session writes it down.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// Longest command kept whole: a chunk escapes to at most 1024 bytes, plus its path.
constexpr std::size_t max_command_length = 8192;

class CommandFraming {
  public:
    enum class Result { None, Probe, Command };

    Result feed(std::uint8_t byte);
    // The command just completed: its exact bytes from its first '#' or ':' to its closing '#'.
    const std::string& command() const { return command_; }
    // The noise gathered since the last call.
    std::string take_noise();

  private:
    bool hash_ = false;
    bool collecting_ = false;
    bool skipping_ = false;  // an oversized command, dropped up to its '#'
    std::string command_;
    std::string noise_;
};

}  // namespace sim
