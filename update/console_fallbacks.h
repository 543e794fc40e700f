#pragma once
// The normal run's terminal-mode fallbacks over RS-232: when the
// controller's shell does not answer, the run logs in on the controller's
// serial console and types the shell lines itself. Nothing typed is checked.

#include <string>

#include "update/controller_conversation.h"

// Types the move of the new program and of its md5 file and the program's
// chmod (and the removal of the location file when its shell step went
// unanswered), then restarts the controller program and gives it time to
// start. The lines always go out whole; false when the user has confirmed
// the exit by the end of that time, which then ends at once. The link is
// closed afterwards.
[[nodiscard]] bool install_on_console(controller_conversation& link, bool remove_location_file);

// Types the program's chmod, touch_command and the reboot. The installation
// script is not run this way.
void finish_on_console(controller_conversation& link, const std::string& touch_command);
