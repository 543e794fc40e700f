/*
 * Checks load_package_version, which takes the package version from "updateversion.txt" and fills
 * upgrade_authorization_table from "updateauth.txt", and check_upgrade_authorization, which judges
 * a product's upgrade against that table. Lines are read until one has a nonzero major. If none
 * has, the last line read gives the version, and with no line at all the prior value stays. Each
 * table line is a product name followed by "#"-separated intervals, each "low|high", where a
 * single version is an interval of its own and an empty high is open. A missing package leaves the
 * version text "1.0" and an empty table.
 */
#include "update/package_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "tools/package_writer.h"
#include "update/upgrade_authorization.h"
#include "work_folder_test.h"

namespace {

using interval = upgrade_authorization_type::upgrade_authorization_interval;

// Each test works in a folder of its own, where "data.dat" is the package.
class PackageVersionTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        // A stale record shows whether loading replaced or emptied the table.
        upgrade_authorization_table = {{"stale", {}}};
    }

    static void write(const std::vector<package_entry>& entries) {
        std::string error;
        ASSERT_TRUE(write_package(package_file_name, entries, package_key(), error)) << error;
    }

    // Each record prints as "[name]" with " low..high" per interval and ends with ";".
    static std::string table_text() {
        std::string out;
        for (const auto& record : upgrade_authorization_table) {
            out += "[" + record.product_name + "]";
            for (const auto& i : record.intervals) {
                out += " " + firmware_version_to_string(i.lower_bound) + ".." +
                       firmware_version_to_string(i.upper_bound);
            }
            out += ";";
        }
        return out;
    }
};

TEST_F(PackageVersionTest, FirstLineWithAMajorGivesTheVersion) {
    const struct {
        std::string lines;
        std::string text;
    } cases[] = {
        {"0.0.0\r\n\r\n2.15.3\r\n3.0\r\n", "2.15.3"},
        {"0.5.1", "0.5.1"},
        {"0.5.1\n\n", "0.0"},
        {"", "1.0"},
        {std::string(300, ' ') + "\n2.9", "2.9"},
    };
    for (const auto& c : cases) {
        // Reset each case so that the empty file shows the earlier value left in place.
        package_version = firmware_version(1, 0, 0);
        write({{"updateversion.txt", c.lines}});
        load_package_version();
        EXPECT_EQ(package_version_text, c.text) << c.lines;
        EXPECT_EQ(firmware_version_to_string(package_version), c.text);
    }
}

TEST_F(PackageVersionTest, NoPackageLeavesOneZeroAndAnEmptyTable) {
    load_package_version();
    EXPECT_EQ(package_version_text, "1.0");
    EXPECT_TRUE(upgrade_authorization_table.empty());
    EXPECT_FALSE(check_upgrade_authorization("X", {2, 0, 0}, {1, 0, 0}));

    write({{"other", "2.0"}});
    upgrade_authorization_table = {{"stale", {}}};
    load_package_version();
    EXPECT_EQ(package_version_text, "1.0");
    EXPECT_TRUE(upgrade_authorization_table.empty());
}

TEST_F(PackageVersionTest, TableLines) {
    // Comment lines and blank lines are skipped, and empty "#" fields are ignored. A lone CR also
    // ends a line, as after the second Y line.
    write({{"updateversion.txt", "2.9.16\n"},
           {"updateauth.txt",
            "# comment line\r\n"
            "\r\n"
            "X#2.9.9\r\n"
            "X##2.9.9#\r\n"
            "Y#2.10.0|\n"
            "Y#2.10|2.13.18#3.0.0|\r"
            "Z \n"
            "A B#1|2|3\n"
            "K#2.9.9#2.10.0|2.13.18#3.0.0|"}});
    load_package_version();
    EXPECT_EQ(package_version_text, "2.9.16");
    // An open high bound reads as 65535.65535.65535. "A B#1|2|3" uses only its first two bounds,
    // and "Z " keeps its trailing blank with no intervals.
    EXPECT_EQ(table_text(),
              "[X] 2.9.9..2.9.9;"
              "[X] 2.9.9..2.9.9;"
              "[Y] 2.10..65535.65535.65535;"
              "[Y] 2.10..2.13.18 3.0..65535.65535.65535;"
              "[Z ];"
              "[A B] 1.0..2.0;"
              "[K] 2.9.9..2.9.9 2.10..2.13.18 3.0..65535.65535.65535;");
    // A list entry missing from the package fails and still empties the table.
    EXPECT_FALSE(load_upgrade_authorization(package_file_name, "missing.txt"));
    EXPECT_TRUE(upgrade_authorization_table.empty());
}

TEST_F(PackageVersionTest, LongTableLineContinuesAsTheNextLine) {
    // Here 2 + 65533 characters fill one line, so "2.0" is read as the next line and becomes a
    // product name of its own.
    write({{"updateauth.txt", "P#" + std::string(65533, '1') + "2.0\n"}});
    ASSERT_TRUE(load_upgrade_authorization(package_file_name, "updateauth.txt"));
    ASSERT_EQ(upgrade_authorization_table.size(), 2u);
    EXPECT_EQ(upgrade_authorization_table[0].product_name, "P");
    EXPECT_EQ(upgrade_authorization_table[1].product_name, "2.0");
}

// Names match exactly, trailing blanks and case included, and any record with the name may pass. A
// record without intervals passes only when the package is not newer than the installed version.
// The open bound stops at 65535.65535.65535, so 4294967295.0.0 fails.
TEST(UpgradeAuthorizationTest, Check) {
    upgrade_authorization_table = {
        {"X", {{{3, 0, 0}, {3, 0, 0}}}},         {"X", {{{2, 9, 9}, {2, 9, 20}}}},       {"N", {}},
        {"T ", {{{0, 0, 0}, open_upper_bound}}}, {"W", {{{2, 0, 0}, open_upper_bound}}},
    };
    const struct {
        std::string product;
        firmware_version installed, package;
        bool passes;
    } cases[] = {
        {"X", {2, 5, 0}, {2, 9, 16}, true},   // second record
        {"X", {2, 5, 0}, {2, 9, 21}, false},  // outside every interval
        {"X", {2, 5, 0}, {3, 0, 0}, true},    // first record
        {"N", {2, 9, 16}, {2, 9, 16}, true},  // not newer: passes without intervals
        {"N", {3, 0, 0}, {2, 9, 16}, true},   // downgrade is for the caller to judge
        {"N", {2, 0, 0}, {2, 9, 16}, false},
        {"T", {1, 0, 0}, {2, 0, 0}, false},  // trailing blank counts
        {"x", {1, 0, 0}, {3, 0, 0}, false},  // case counts
        {"Q", {9, 0, 0}, {1, 0, 0}, false},  // unnamed product never passes
        {"W", {1, 0, 0}, {65535, 65535, 65535}, true},
        {"W", {1, 0, 0}, {4294967295u, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_upgrade_authorization(c.product, c.installed, c.package), c.passes)
            << c.product << " " << firmware_version_to_string(c.installed) << " -> "
            << firmware_version_to_string(c.package);
    }
    upgrade_authorization_table.clear();
    // With an empty table even a downgrade fails, since no record names the product.
    EXPECT_FALSE(check_upgrade_authorization("X", {3, 0, 0}, {1, 0, 0}));
}

}  // namespace
