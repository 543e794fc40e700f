// The window-free steps of the comet and asteroid windows: the new-record
// template, inserting without memory, the places of new and edited records,
// the digest of a table, the list caption, the planetarium
// program's table path and the import failure texts.

#include "catalogues/orbit_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "platform/testing/fake_foreign_settings.h"

namespace {

using platform::testing::FakeForeignSettings;

// Settings key under which the fake settings below store the planetarium program's Installed and
// InstallPath values.
const platform::ForeignSettingsKey orinda{"Velcaro", "Orinda", "AppData"};

using OrbitEditingFolderTest = CatalogueFolderTest;

// An allocator that has no memory for more than limit records.
template <typename T>
struct ScarceAllocator {
    using value_type = T;
    // Largest element count allocate grants; with the default 2, a vector using this allocator can
    // hold two records but cannot grow to three.
    std::size_t limit = 2;
    ScarceAllocator() = default;
    // Rebinding keeps the limit, so any rebound copy a container makes refuses the same sizes.
    template <typename U>
    ScarceAllocator(const ScarceAllocator<U>& other) : limit(other.limit) {}
    // Refuses before any memory is taken, so a failing growth leaves the vector's old block in
    // place; otherwise the memory comes from std::allocator.
    T* allocate(std::size_t n) {
        if (n > limit) throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    // Defaulted equality compares limit, so allocators with equal limits count as interchangeable
    // and may free each other's blocks.
    bool operator==(const ScarceAllocator&) const = default;
};

// A comet record from the template with only designation and name set; the cases below show the
// comparison ordering by designation first and by name among equal designations.
ORBIT_element named(const char* designation, const char* name) {
    ORBIT_element r = new_orbit_record(comet_kind);
    set_record_text(r.designation, sizeof r.designation, designation);
    set_record_text(r.name, sizeof r.name, name);
    return r;
}

// Names in table order, so a whole ordering is checked in one comparison.
std::vector<std::string> names_of(const std::vector<ORBIT_element>& table) {
    std::vector<std::string> names;
    for (const auto& r : table) names.emplace_back(r.name);
    return names;
}

TEST(OrbitEditingTest, InsertWithoutMemoryLeavesTheTableAsItWas) {
    std::vector<ORBIT_element, ScarceAllocator<ORBIT_element>> table;
    // The reserved room lets both first inserts go in without a new block; the third needs room
    // for three, which the allocator refuses.
    table.reserve(2);
    EXPECT_EQ(insert_record(table, named("B", "first"), compare_comets), 0u);
    // Designation A sorts before B, so this record also goes to row 0 and pushes the first one
    // down.
    EXPECT_EQ(insert_record(table, named("A", "second"), compare_comets), 0u);
    // A refused allocation shows as nullopt rather than an exception, and the two rows keep their
    // contents and their order.
    EXPECT_EQ(insert_record(table, named("C", "third"), compare_comets), std::nullopt);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_STREQ(table[0].name, "second");
    EXPECT_STREQ(table[1].name, "first");
}

// A new or edited record goes where saving would sort it, the others keeping
// their order, and the caller learns its row: the list's selection follows it.
TEST_F(OrbitEditingFolderTest, NewAndEditedRecordsTakeTheirPlaceInTheOrder) {
    // Two records share designation C, so the cases show where a record with an equal designation
    // goes: by name, the new c1 lands between the existing c1 and c2.
    const std::vector<ORBIT_element> table = {named("A", "a"), named("C", "c1"), named("C", "c2"),
                                              named("E", "e")};
    const struct {
        const char* what;
        std::size_t row;  // the record edited; the table's size for a new one
        ORBIT_element r;
        std::size_t at;
        std::vector<std::string> names;
    } cases[] = {
        {"new, first", 4, named("", "n"), 0, {"n", "a", "c1", "c2", "e"}},
        {"new, after its equals", 4, named("C", "c1"), 2, {"a", "c1", "c1", "c2", "e"}},
        {"new, last", 4, named("Z", "z"), 4, {"a", "c1", "c2", "e", "z"}},
        {"edited to the front", 3, named("", "e"), 0, {"e", "a", "c1", "c2"}},
        {"edited to the end", 0, named("Z", "a"), 3, {"c1", "c2", "e", "a"}},
        {"edited in place", 1, named("C", "c0"), 1, {"a", "c0", "c2", "e"}},
        {"edited past its equals", 0, named("C", "c3"), 2, {"c1", "c2", "c3", "e"}},
    };
    // A row equal to the table's size means a new record and takes insert_record; any other row
    // takes replace_record, which takes the old record out of its row and puts the new one where
    // it sorts, as in edited to the end, where row 0 leaves the front and the record lands at row
    // 3.
    for (const auto& c : cases) {
        std::vector<ORBIT_element> t = table;
        const std::size_t at = c.row == t.size() ? *insert_record(t, c.r, compare_comets)
                                                 : replace_record(t, c.row, c.r, compare_comets);
        EXPECT_EQ(at, c.at) << c.what;
        EXPECT_EQ(names_of(t), c.names) << c.what;
        comet_table = t;
        // save_comets is the reference order: had it sorted the table another way, comet_table
        // would differ from the names expected below.
        save_comets();
        EXPECT_EQ(names_of(comet_table), c.names) << c.what << ": saving reordered the table";
    }
}

// The digest tells whether a table read anew holds the records the list showed.
TEST(OrbitEditingTest, DigestSeesEveryField) {
    std::vector<ORBIT_element> table = {named("1", "Ceres"), named("2", "Pallas")};
    const std::uint64_t digest = orbit_table_digest(table);
    // A copy in a new block gives the same digest, so the digest depends on the records' contents
    // and not on where they sit in memory.
    EXPECT_EQ(orbit_table_digest(std::vector<ORBIT_element>(table)), digest);
    const struct {
        const char* what;
        // Capture-less lambdas, generic ones included, convert to this function pointer type.
        void (*change)(std::vector<ORBIT_element>&);
    } changes[] = {
        {"order", [](auto& t) { std::swap(t[0], t[1]); }},
        {"one record less", [](auto& t) { t.pop_back(); }},
        {"name", [](auto& t) { set_record_text(t[1].name, sizeof t[1].name, "Pallas "); }},
        {"text moved between fields",
         [](auto& t) {
             // Designation 1 and name Ceres become 1C and eres: the two fields joined still read
             // 1Ceres, so a digest that merely concatenated the texts would miss this change.
             set_record_text(t[0].designation, sizeof t[0].designation, "1C");
             set_record_text(t[0].name, sizeof t[0].name, "eres");
         }},
        {"number", [](auto& t) { t[0].number = 1; }},
        {"elements", [](auto& t) { t[1].eccentricity = 0.5; }},
        {"epoch", [](auto& t) { t[1].epoch += 1e-6; }},
        {"magnitude", [](auto& t) { t[0].magnitude_g = 0.15f; }},
        {"kind", [](auto& t) { t[0].kind = asteroid_kind; }},
        {"osculation epoch", [](auto& t) { t[0].osculation_epoch = 2460000.5; }},
        {"spare", [](auto& t) { t[0].spare = 1.0; }},
        {"flag", [](auto& t) { t[0].flag = true; }},
    };
    // Each change is made on its own copy, so every case differs from the original table in that
    // one respect only.
    for (const auto& c : changes) {
        std::vector<ORBIT_element> changed = table;
        c.change(changed);
        EXPECT_NE(orbit_table_digest(changed), digest) << c.what;
    }
}

TEST(OrbitEditingTest, NewRecordTemplate) {
    // Both kinds get the same template apart from the kind field.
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
        // The unset marker is checked through is_unset_value rather than by comparing with a
        // literal value.
        EXPECT_TRUE(is_unset_value(r.osculation_epoch));
        EXPECT_TRUE(is_unset_value(r.spare));
        EXPECT_FALSE(r.flag);
    }
}

TEST(OrbitEditingTest, RecordTextsAreCutToTheirFields) {
    ORBIT_element r;
    // Filling the field with x first shows that the later texts rewrite it down to its last byte.
    std::memset(r.name, 'x', sizeof r.name);
    // 70 characters are cut to 63, leaving the last byte of the 64-byte name field for the NUL;
    // the designation likewise keeps 15 of 20.
    set_record_text(r.name, sizeof r.name, std::string(70, 'N'));
    EXPECT_EQ(std::string(r.name), std::string(63, 'N'));
    set_record_text(r.designation, sizeof r.designation, std::string(20, '1'));
    EXPECT_EQ(std::string(r.designation), std::string(15, '1'));
    set_record_text(r.name, sizeof r.name, "Ceres");
    EXPECT_STREQ(r.name, "Ceres");
    // Each byte after Ceres is NUL: none of the 63 Ns written before is left behind the shorter
    // text.
    for (std::size_t i = 5; i < sizeof r.name; ++i) EXPECT_EQ(r.name[i], '\0');
}

TEST(OrbitEditingTest, RowCaptions) {
    ORBIT_element r;
    set_record_text(r.designation, sizeof r.designation, "1");
    set_record_text(r.name, sizeof r.name, "Ceres");
    // Asteroid captions join designation and name with three spaces; comet captions show the name
    // alone.
    EXPECT_EQ(asteroid_row_caption(r), "1   Ceres");
    EXPECT_EQ(comet_row_caption(r), "Ceres");
    set_record_text(r.designation, sizeof r.designation, "");
    // An empty designation is shown as three dots.
    EXPECT_EQ(asteroid_row_caption(r), "...   Ceres");
    // A field without its NUL is never read past.
    std::memset(r.designation, 'D', sizeof r.designation);
    // All 16 bytes of the designation field are read and no more, since the field has no NUL to
    // stop at.
    EXPECT_EQ(asteroid_row_caption(r), std::string(16, 'D') + "   Ceres");
    std::memset(r.name, 'N', sizeof r.name);
    // Likewise the comet caption stops at the name field's 64 bytes.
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
    // Codes -1 to -5 each have their own text; -4 names the file, -5 names both line and file, and
    // other codes such as -6 and -100 get the bare text.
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
             // Installed 0 gives no path even though an InstallPath is there.
             s.set_number(orinda, "Installed", 0);
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         std::nullopt},
        {"no InstallPath", [](FakeForeignSettings& s) { s.set_number(orinda, "Installed", 1); },
         std::nullopt},
        {"empty InstallPath",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             // An empty InstallPath counts as none.
             s.set_text(orinda, "InstallPath", "");
         },
         std::nullopt},
        {"Installed as text",
         [](FakeForeignSettings& s) {
             // Installed must be stored as a number: the text 1 does not count.
             s.set_text(orinda, "Installed", "1");
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         std::nullopt},
        {"InstallPath as number",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             // InstallPath must be stored as text.
             s.set_number(orinda, "InstallPath", 7);
         },
         std::nullopt},
        {"no trailing slash",
         [](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             // The missing separator is added, so both spellings of the folder give the same path.
             s.set_text(orinda, "InstallPath", "/opt/orinda");
         },
         "/opt/orinda/dati/comet.tab"},
        {"trailing slash",
         [](FakeForeignSettings& s) {
             // Any nonzero Installed value, here -1, counts as installed.
             s.set_number(orinda, "Installed", -1);
             s.set_text(orinda, "InstallPath", "/opt/orinda/");
         },
         "/opt/orinda/dati/comet.tab"},
    };
    for (const auto& c : cases) {
        FakeForeignSettings settings;
        c.set(settings);
        // orinda_table_path takes no settings argument; the expectations hold because it reads the
        // values of the fake alive in this scope.
        EXPECT_EQ(orinda_table_path(orinda_comet_table), c.path) << c.what;
    }
    FakeForeignSettings settings;
    settings.set_number(orinda, "Installed", 1);
    settings.set_text(orinda, "InstallPath", "/opt/orinda");
    // The asteroid table lies in the same dati folder as the comet table.
    EXPECT_EQ(orinda_table_path(orinda_asteroid_table), "/opt/orinda/dati/asteroid.tab");
}

}  // namespace
