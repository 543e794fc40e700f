#pragma once
// The factory update run: it talks to the controller's low-level program
// instead of the controller program. It unlocks the program with its access
// code, may raise the serial speed, sends the firmware files and the ticked
// data files by the command-channel upload, puts the new programs in place,
// may install a mount model's factory configuration, reboots the controller
// and waits until the controller program answers the probe again.
// The window reads its controls into update_choices, calls the run, and
// applies the outcome as for the normal run.

#include <functional>

#include "link/Comutil.h"
#include "link/sinks.h"
#include "update/factory_config_settings.h"
#include "update/update_run.h"

// sockets lends the LAN opens the current command socket; replace_sockets
// gives the window new socket components while the link is closed.
update_outcome run_low_level_update(const update_choices& choices,
                                    const factory_config_settings& factory, SocketProvider& sockets,
                                    const std::function<void()>& replace_sockets,
                                    TextReceiver& status, ProgressUpdate& progress);
