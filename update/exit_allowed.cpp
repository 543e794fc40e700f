/*
 * Defines the exit flag and gives it to the program's start values.
 */
#include "update/exit_allowed.h"

#include "platform/program_state.h"

bool exit_allowed = false;
const platform::StartValues start_values(exit_allowed);
