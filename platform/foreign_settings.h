#pragma once
// Read-only lookups in the stored settings of another program (the planetarium
// program whose tables the catalogue windows import). On Linux these are that
// program's system-wide settings of its organisation and application.

#include <cstdint>
#include <string>

namespace platform {

// Where the values live: organisation, application and group.
struct ForeignSettingsKey {
    std::string organisation;
    std::string application;
    std::string group;
};

enum class ForeignLookup {
    found,
    missing,     // no such value (or no such settings at all)
    wrong_type,  // a value exists but is not of the kind asked for
};

struct ForeignNumber {
    ForeignLookup lookup = ForeignLookup::missing;
    std::int32_t value = 0;
};

struct ForeignText {
    ForeignLookup lookup = ForeignLookup::missing;
    std::string value;
};

class ForeignSettings {
  public:
    virtual ~ForeignSettings() = default;
    // A whole number that fits 32 bits.
    virtual ForeignNumber read_number(const ForeignSettingsKey& key, const std::string& name) = 0;
    virtual ForeignText read_text(const ForeignSettingsKey& key, const std::string& name) = 0;
};

ForeignSettings& foreign_settings();
// Installs s (not owned); nullptr puts the real one back.
void set_foreign_settings(ForeignSettings* s);

}  // namespace platform
