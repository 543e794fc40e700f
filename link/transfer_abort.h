#pragma once
// The one flag that stops a running upload: set by the main window when the
// user confirms leaving; every upload clears it when it starts and ends with
// false when it sees it set.

extern bool transfer_abort_requested;
