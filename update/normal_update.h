#pragma once
// The normal update run behind "Update Now": connect over RS-232 or the LAN,
// identify the controller program and its firmware, check the package
// against it, send the firmware files whose md5 differs and the ticked data
// files, install, reboot and wait until the controller program answers again.
// The window reads its controls into update_choices, calls the run, and
// applies the outcome (the unticked data boxes, the buttons, closing).

#include "link/Comutil.h"
#include "link/sinks.h"
#include "update/update_run.h"

// The one line sent to the controller's shell in every run: it makes the
// controller rotate its logs daily instead of weekly (and, on one kernel,
// at every start).
extern const char* const log_rotation_script;

// Runs the whole update over the link, reporting through status and
// progress; sockets lends every LAN open the current command socket.
update_outcome run_normal_update(const update_choices& choices, SocketProvider& sockets,
                                 TextReceiver& status, ProgressUpdate& progress);
