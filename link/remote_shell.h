#pragma once
// Shell lines run on the controller's own system over the open link.

#include <cstdint>

#include "link/sinks.h"

// Answer time-out of a shell line where the caller needs no other.
inline constexpr std::uint32_t shell_timeout_ms = 2000;

// Sends command as one shell line, unchanged, and waits up to
// answer_timeout_ms for the controller's answer. True when any answer came;
// whether the command itself succeeded is not known. A command holding '#',
// which ends a line on the controller, is refused unsent. status is not used.
bool run_remote_command(const char* command, TextReceiver& status, std::uint32_t answer_timeout_ms);

// The step that ends every successful upload: "*" makes destination
// executable and runs it, any other non-empty permission is given to chmod,
// none (nullptr or empty) does nothing. The commands' results are ignored.
void apply_remote_permission(const char* destination, const char* permission, TextReceiver& status);
