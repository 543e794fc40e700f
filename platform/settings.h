#pragma once
// Stored settings: organisation "Kestrion", application "Updater". The
// wizard's values live in the group "FormStatus"; the program's secrets sit
// beside it with built-in defaults and are never logged or shown.

#include <optional>
#include <string>

namespace platform {

// A stored value of group "FormStatus"; nothing when it was never stored.
std::optional<std::string> read_form_setting(const std::string& name);
void write_form_setting(const std::string& name, const std::string& value);

// Booleans are stored as "TRUE"/"FALSE"; "TRUE", "YES", "Y" and "FALSE", "NO",
// "N" are read back, in any case. Anything else reads as nothing.
std::optional<bool> read_form_bool(const std::string& name);
void write_form_bool(const std::string& name, bool value);
// A stored integer; nothing when absent or not a whole number.
std::optional<int> read_form_int(const std::string& name);
void write_form_int(const std::string& name, int value);

// The controller's root password for the terminal login.
std::string root_password();
// The code that opens the factory dialogs.
std::string factory_authorization_code();
// The key of the firmware package's scrambling (22 lower-case letters).
std::string package_key();
// The code that the controller's low-level program expects (12 letters).
std::string low_level_access_code();

}  // namespace platform
