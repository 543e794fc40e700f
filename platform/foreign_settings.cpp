/*
 * Answers read-only lookups in another program's system-wide native settings, opening a fresh
 * QSettings on each lookup so nothing is kept between calls. foreign_settings() hands out the
 * object given to set_foreign_settings() while one is set, else a single static reader; the
 * pointer is not owned, and nullptr brings the static reader back.
 */
#include "foreign_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace platform {
namespace {

class SystemForeignSettings final : public ForeignSettings {
  public:
    ForeignNumber read_number(const ForeignSettingsKey& key, const std::string& name) override {
        const QVariant v = lookup(key, name);
        if (!v.isValid()) return {};
        // Text stores keep numbers as text: a value counts as a number only
        // when all of it reads as one that fits 32 bits.
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Int &&
            v.typeId() != QMetaType::LongLong) {
            return {ForeignLookup::wrong_type, 0};
        }
        bool ok = false;
        // Going through toString() treats text, int and long long alike; toInt refuses anything
        // outside 32 bits or with extra characters, so " 42 " gives 42 while "12x" or a long long
        // of 5000000000 gives wrong_type.
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok) return {ForeignLookup::wrong_type, 0};
        return {ForeignLookup::found, n};
    }

    ForeignText read_text(const ForeignSettingsKey& key, const std::string& name) override {
        const QVariant v = lookup(key, name);
        if (!v.isValid()) return {};
        if (v.typeId() != QMetaType::QString) return {ForeignLookup::wrong_type, {}};
        return {ForeignLookup::found, v.toString().toStdString()};
    }

  private:
    static QVariant lookup(const ForeignSettingsKey& key, const std::string& name) {
        const QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                                 QString::fromStdString(key.organisation),
                                 QString::fromStdString(key.application));
        // The key is group/name, so group Tables and name Rows look up Tables/Rows; an absent key
        // gives an invalid QVariant, which both readers report as missing.
        return settings.value(QString::fromStdString(key.group + "/" + name));
    }
};

SystemForeignSettings& system_settings() {
    static SystemForeignSettings instance;
    return instance;
}

ForeignSettings* installed = nullptr;

}  // namespace

ForeignSettings& foreign_settings() {
    return installed != nullptr ? *installed : system_settings();
}

void set_foreign_settings(ForeignSettings* s) {
    installed = s;
}

}  // namespace platform
