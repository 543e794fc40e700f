#pragma once
// Another program's stored settings held in memory: a test puts in the values
// (of the right or of a wrong kind) that the code under test should find.

#include <map>
#include <string>
#include <tuple>

#include "platform/foreign_settings.h"

namespace platform::testing {

class FakeForeignSettings final : public ForeignSettings {
  public:
    // Installs itself as the platform's lookup until destroyed.
    FakeForeignSettings();
    ~FakeForeignSettings() override;
    FakeForeignSettings(const FakeForeignSettings&) = delete;
    FakeForeignSettings& operator=(const FakeForeignSettings&) = delete;

    void set_number(const ForeignSettingsKey& key, const std::string& name, std::int32_t value);
    void set_text(const ForeignSettingsKey& key, const std::string& name, const std::string& value);

    ForeignNumber read_number(const ForeignSettingsKey& key, const std::string& name) override;
    ForeignText read_text(const ForeignSettingsKey& key, const std::string& name) override;

  private:
    using Where = std::tuple<std::string, std::string, std::string, std::string>;
    static Where where(const ForeignSettingsKey& key, const std::string& name);
    std::map<Where, std::int32_t> numbers_;
    std::map<Where, std::string> texts_;
    ForeignSettings* previous_;
};

}  // namespace platform::testing
