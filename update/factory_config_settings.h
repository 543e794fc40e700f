#pragma once
// The factory choices, in memory only: every start begins with the normal
// update, no configuration reset and no configuration chosen. The factory
// dialogs set them; "Update Now" and the low-level run read them.

#include <string>

struct factory_config_settings {
    bool low_level_channel = false;
    bool reset_configuration = false;
    std::string configuration_file;  // "conf_" + id + ".conf"
};
