// The window-free steps of the comet and asteroid windows: the new-record
// template, appending without memory, the list caption, the planetarium
// program's table path and the import failure texts.

#include "catalogues/orbit_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/testing/fake_foreign_settings.h"

namespace {

using platform::testing::FakeForeignSettings;

const platform::ForeignSettingsKey orinda{"Velcaro", "Orinda", "AppData"};

// An allocator that has no memory for more than limit records.
template <typename T>
struct ScarceAllocator {
    using value_type = T;
    std::size_t limit = 2;
    ScarceAllocator() = default;
    template <typename U>
    ScarceAllocator(const ScarceAllocator<U>& other) : limit(other.limit) {}
    T* allocate(std::size_t n) {
        if (n > limit) throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    bool operator==(const ScarceAllocator&) const = default;
};

TEST(OrbitEditingTest, AppendWithoutMemoryLeavesTheTableAsItWas) {
    std::vector<ORBIT_element, ScarceAllocator<ORBIT_element>> table;
    table.reserve(2);
    ORBIT_element a = new_orbit_record(comet_kind);
    set_record_text(a.name, sizeof a.name, "first");
    EXPECT_TRUE(append_record(table, a));
    EXPECT_TRUE(append_record(table, a));
    EXPECT_FALSE(append_record(table, new_orbit_record(comet_kind)));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_STREQ(table[1].name, "first");
}

TEST(OrbitEditingTest, NewRecordTemplate) {
    for (const std::uint32_t kind : {comet_kind, asteroid_kind}) {
        const ORBIT_element r = new_orbit_record(kind);
        EXPECT_EQ(r.kind, kind);
        EXPECT_EQ(r.number, 0);
        EXPECT_STREQ(r.name, "");
        EXPECT_STREQ(r.designation, "");
        EXPECT_EQ(r.semi_major_axis, 1.0);
        EXPECT_EQ(r.eccentricity, 1.0);
        EXPECT_EQ(r.epoch, 2451545.0);
        EXPECT_EQ(r.magnitude_h, 12.0f);
        EXPECT_EQ(r.magnitude_g, 4.0f);
        EXPECT_TRUE(is_unset_value(r.osculation_epoch));
        EXPECT_TRUE(is_unset_value(r.spare));
        EXPECT_FALSE(r.flag);
    }
}

TEST(OrbitEditingTest, RecordTextsAreCutToTheirFields) {
    ORBIT_element r;
    std::memset(r.name, 'x', sizeof r.name);
    set_record_text(r.name, sizeof r.name, std::string(70, 'N'));
    EXPECT_EQ(std::string(r.name), std::string(63, 'N'));
    set_record_text(r.designation, sizeof r.designation, std::string(20, '1'));
    EXPECT_EQ(std::string(r.designation), std::string(15, '1'));
    set_record_text(r.name, sizeof r.name, "Ceres");
    EXPECT_STREQ(r.name, "Ceres");
    for (std::size_t i = 5; i < sizeof r.name; ++i) EXPECT_EQ(r.name[i], '\0');
}

TEST(OrbitEditingTest, RowCaptions) {
    ORBIT_element r;
    set_record_text(r.designation, sizeof r.designation, "1");
    set_record_text(r.name, sizeof r.name, "Ceres");
    EXPECT_EQ(asteroid_row_caption(r), "1   Ceres");
    EXPECT_EQ(comet_row_caption(r), "Ceres");
    set_record_text(r.designation, sizeof r.designation, "");
    EXPECT_EQ(asteroid_row_caption(r), "...   Ceres");
    // A field without its NUL is never read past.
    std::memset(r.designation, 'D', sizeof r.designation);
    EXPECT_EQ(asteroid_row_caption(r), std::string(16, 'D') + "   Ceres");
    std::memset(r.name, 'N', sizeof r.name);
    EXPECT_EQ(comet_row_caption(r), std::string(64, 'N'));
}

TEST(OrbitEditingTest, ImportFailureTexts) {
    const struct {
        std::int32_t result;
        long line;
        std::string text;
    } cases[] = {{-3, 0, "Import failed: invalid file format."},
                 {-2, 0, "Import failed: insufficient memory."},
                 {-1, 0, "Import failed: can't open file."},
                 {-4, 0,
                  "Import failed: file /data/NEA.txt ends inside a line: the download may be "
                  "incomplete."},
                 {-5, 12, "Import failed: invalid file format in line 12 of file /data/NEA.txt."},
                 {-6, 0, "Import failed."},
                 {-100, 0, "Import failed."}};
    for (const auto& c : cases) {
        EXPECT_EQ(mpc_import_failure_text(c.result, "/data/NEA.txt", c.line), c.text) << c.result;
    }
}

TEST(OrbitEditingTest, OrindaTablePath) {
    const struct {
        const char* what;
        void (*set)(FakeForeignSettings&);
        std::optional<std::string> path;
    } cases[] = {
        {"no settings", [](FakeForeignSettings&) {}, std::nullopt},
        {"Installed 0",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 0);
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         std::nullopt},
        {"no InstallPath", [](FakeForeignSettings& s) { s.set_number(orinda, "Installed", 1); },
         std::nullopt},
        {"empty InstallPath",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             s.set_text(orinda, "InstallPath", "");
         },
         std::nullopt},
        {"Installed as text",
         [](FakeForeignSettings& s) {
             s.set_text(orinda, "Installed", "1");
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         std::nullopt},
        {"InstallPath as number",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             s.set_number(orinda, "InstallPath", 7);
         },
         std::nullopt},
        {"no trailing slash",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             s.set_text(orinda, "InstallPath", "/opt/orinda");
         },
         "/opt/orinda/dati/comet.tab"},
        {"trailing slash",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", -1);
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         "/opt/orinda/dati/comet.tab"},
    };
    for (const auto& c : cases) {
        FakeForeignSettings settings;
        c.set(settings);
        EXPECT_EQ(orinda_table_path(orinda_comet_table), c.path) << c.what;
    }
    FakeForeignSettings settings;
    settings.set_number(orinda, "Installed", 1);
    settings.set_text(orinda, "InstallPath", "/opt/orinda");
    EXPECT_EQ(orinda_table_path(orinda_asteroid_table), "/opt/orinda/dati/asteroid.tab");
}

}  // namespace
