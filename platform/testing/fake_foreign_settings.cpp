/*
 * Holds another program's settings in memory, in one map of numbers and one of texts, both keyed
 * by organisation, application, group and name. Constructing it installs it as the platform's
 * lookup, and destruction restores the previous one. A name holds one kind at a time: setting a
 * number erases a text of that name and the other way round, so a read of the other kind reports
 * wrong_type and never a stale value.
 */
#include "fake_foreign_settings.h"

namespace platform::testing {

FakeForeignSettings::FakeForeignSettings() : previous_(&foreign_settings()) {
    set_foreign_settings(this);
}

FakeForeignSettings::~FakeForeignSettings() {
    set_foreign_settings(previous_);
}

FakeForeignSettings::Where FakeForeignSettings::where(const ForeignSettingsKey& key,
                                                      const std::string& name) {
    return {key.organisation, key.application, key.group, name};
}

void FakeForeignSettings::set_number(const ForeignSettingsKey& key, const std::string& name,
                                     std::int32_t value) {
    texts_.erase(where(key, name));
    numbers_[where(key, name)] = value;
}

void FakeForeignSettings::set_text(const ForeignSettingsKey& key, const std::string& name,
                                   const std::string& value) {
    numbers_.erase(where(key, name));
    texts_[where(key, name)] = value;
}

// A value stored with the other kind is found but of the wrong type, as a
// registry value of another type would be.
ForeignNumber FakeForeignSettings::read_number(const ForeignSettingsKey& key,
                                               const std::string& name) {
    if (const auto it = numbers_.find(where(key, name)); it != numbers_.end()) {
        return {ForeignLookup::found, it->second};
    }
    // A number read of a name stored as text finds it but reports wrong_type with value 0.
    if (texts_.contains(where(key, name))) return {ForeignLookup::wrong_type, 0};
    // A name stored under neither kind gives a default-constructed result.
    return {};
}

ForeignText FakeForeignSettings::read_text(const ForeignSettingsKey& key, const std::string& name) {
    if (const auto it = texts_.find(where(key, name)); it != texts_.end()) {
        return {ForeignLookup::found, it->second};
    }
    if (numbers_.contains(where(key, name))) return {ForeignLookup::wrong_type, {}};
    return {};
}

}  // namespace platform::testing
