/*
 * Splits a byte stream into probes, commands and noise using three flags. skipping_ drops an
 * oversized command up to its '#', collecting_ gathers a command, and hash_ holds a '#' not yet
 * known to lead a command or probe.
 */
#include "command_framing.h"

#include <utility>

namespace sim {

CommandFraming::Result CommandFraming::feed(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (skipping_) {
        noise_.push_back(c);
        if (c == '#') skipping_ = false;
        return Result::None;
    }
    if (collecting_) {
        command_.push_back(c);
        if (c == '#') {
            collecting_ = false;
            return Result::Command;
        }
        // An overlong command moves into noise with all its bytes, and the rest up to '#' follows
        // it there.
        if (command_.size() > max_command_length) {
            collecting_ = false;
            skipping_ = true;
            noise_ += command_;
            command_.clear();
        }
        return Result::None;
    }
    if (c == '#') {
        // A second '#' in a row turns the earlier one into noise and keeps waiting.
        if (hash_) noise_.push_back('#');
        hash_ = true;
        return Result::None;
    }
    if (byte == 0x06 && hash_) {
        hash_ = false;
        return Result::Probe;
    }
    if (c == ':' || c == '!') {
        command_.clear();
        if (hash_) command_.push_back('#');
        command_.push_back(c);
        hash_ = false;
        collecting_ = true;
        return Result::None;
    }
    if (hash_) noise_.push_back('#');
    hash_ = false;
    noise_.push_back(c);
    return Result::None;
}

std::string CommandFraming::take_noise() {
    return std::exchange(noise_, std::string());
}

}  // namespace sim
