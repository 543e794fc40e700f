/*
 * Defines the shared upload abort flag, which starts out false.
 */
#include "link/transfer_abort.h"

#include "platform/program_state.h"

bool transfer_abort_requested = false;
const platform::StartValues start_values(transfer_abort_requested);
