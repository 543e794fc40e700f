#include "link/transfer_abort.h"

bool transfer_abort_requested = false;
