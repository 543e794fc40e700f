#include "catalogues/orbit_catalogue.h"

#include <gtest/gtest.h>

#include <QDir>

#include <bit>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"

namespace {

using OrbitCatalogueTest = CatalogueFolderTest;

ORBIT_element make_record(const char* designation, const char* name, std::int32_t number = 0,
                          std::uint32_t kind = comet_kind) {
    ORBIT_element r;
    std::strncpy(r.designation, designation, sizeof r.designation - 1);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.number = number;
    r.kind = kind;
    return r;
}

void append_le(std::string& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void append_double(std::string& bytes, double v) {
    append_le(bytes, std::bit_cast<std::uint64_t>(v), 8);
}

std::string header(const char* tag, std::uint32_t count) {
    std::string bytes(tag);
    append_le(bytes, count, 4);
    return bytes;
}

std::vector<std::string> names_of(const std::vector<ORBIT_element>& table) {
    std::vector<std::string> names;
    for (const auto& r : table) names.emplace_back(r.name);
    return names;
}

// The records of a catalogue file in file order, read without sorting.
std::vector<ORBIT_element> records_in_file(const std::string& bytes) {
    std::istringstream in(bytes.substr(15));
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 11, 4);
    std::vector<ORBIT_element> records(count);
    EXPECT_EQ(read_orbit_records(records, in), 0);
    return records;
}

TEST_F(OrbitCatalogueTest, EmptyTablesSaveAsTagAndZeroCount) {
    save_comets();
    save_asteroids();
    EXPECT_EQ(read_file("comet.dat"), header("COMETTABLE1", 0));
    EXPECT_EQ(read_file("asteroid.dat"), header("ASTERTABLE1", 0));
    comet_table.push_back(make_record("X", "old"));
    EXPECT_EQ(load_comets(), 0);
    EXPECT_TRUE(comet_table.empty());
    EXPECT_EQ(load_asteroids(), 0);
    EXPECT_TRUE(asteroid_table.empty());
}

TEST_F(OrbitCatalogueTest, CometRecordLayoutByteForByte) {
    ORBIT_element r = make_record("", "C", 0x01020304);
    r.perihelion_argument = 1.25;
    r.ascending_node = -2.5;
    r.inclination = 0.125;
    r.semi_major_axis = 17.75;
    r.eccentricity = 0.5;
    r.mean_anomaly = 0.0;
    r.epoch = 2451545.0;
    r.magnitude_h = 4.5f;
    r.magnitude_g = -1.25f;
    comet_table = {r};
    save_comets("c.dat");

    std::string expected = header("COMETTABLE1", 1);
    expected += std::string("C\0\0\x02", 4);
    append_le(expected, 0x01020304, 4);
    for (double v : {1.25, -2.5, 0.125, 17.75, 0.5, 0.0, 2451545.0}) append_double(expected, v);
    append_le(expected, std::bit_cast<std::uint32_t>(4.5f), 4);
    append_le(expected, std::bit_cast<std::uint32_t>(-1.25f), 4);
    // A new record's osculation epoch and spare value are the unset NaN.
    expected += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
    expected += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
    const std::string bytes = read_file("c.dat");
    EXPECT_EQ(bytes.size(), 15u + 88u);
    EXPECT_EQ(bytes, expected);
}

TEST_F(OrbitCatalogueTest, FlagsByteAndUnusedFieldsRoundTrip) {
    ORBIT_element r = make_record("2019 AB", "Kept", 7, asteroid_kind);
    r.flag = true;
    r.spare = 123.5;
    r.osculation_epoch = 2460000.5;
    ORBIT_element odd = make_record("Odd", "Odd kind", 0, 0x85);
    asteroid_table = {r, odd};
    save_asteroids();
    const std::string bytes = read_file("asteroid.dat");
    const std::size_t flags_at = 15 + std::strlen("Kept") + 1 + std::strlen("2019 AB") + 1;
    EXPECT_EQ(bytes[flags_at], '\x01');

    asteroid_table.clear();
    ASSERT_EQ(load_asteroids(), 0);
    ASSERT_EQ(asteroid_table.size(), 2u);
    EXPECT_TRUE(asteroid_table[0].flag);
    EXPECT_EQ(asteroid_table[0].spare, 123.5);
    EXPECT_EQ(asteroid_table[0].osculation_epoch, 2460000.5);
    EXPECT_STREQ(asteroid_table[0].designation, "2019 AB");
    // kind is cut to the seven bits the flags byte holds.
    EXPECT_EQ(asteroid_table[1].kind, 0x05u);
    EXPECT_TRUE(is_unset_value(asteroid_table[1].spare));
}

TEST_F(OrbitCatalogueTest, AsteroidsSortByNumberUnnumberedLastThenName) {
    asteroid_table = {
        make_record("", "five", 5, asteroid_kind), make_record("", "zero", 0, asteroid_kind),
        make_record("", "one", 1, asteroid_kind), make_record("", "vesta", 0, asteroid_kind),
        make_record("", "Ceres", 0, asteroid_kind)};
    save_asteroids();
    const std::vector<std::string> expected = {"one", "five", "Ceres", "vesta", "zero"};
    EXPECT_EQ(names_of(asteroid_table), expected);
    EXPECT_EQ(names_of(records_in_file(read_file("asteroid.dat"))), expected);
}

TEST_F(OrbitCatalogueTest, CometsSortByDesignationThenNameIgnoringCase) {
    comet_table = {make_record("c/2020 f3", "neowise"), make_record("C/2019 Y4", "atlas"),
                   make_record("C/2019 Y4", "Atlas B"), make_record("C/2019", "prefix"),
                   make_record("", "no designation"),   make_record("C/2019 Y4", "ATLAS A")};
    save_comets();
    const std::vector<std::string> expected = {"no designation", "prefix",  "atlas",
                                               "ATLAS A",        "Atlas B", "neowise"};
    EXPECT_EQ(names_of(comet_table), expected);
    EXPECT_EQ(names_of(records_in_file(read_file("comet.dat"))), expected);
    // Bytes above 0x7F compare unsigned: after every ASCII letter.
    EXPECT_GT(compare_comets(make_record("\xC3", ""), make_record("Z", "")), 0);
}

TEST_F(OrbitCatalogueTest, LoadSortsWhatItReads) {
    std::string bytes = header("ASTERTABLE1", 2);
    std::ostringstream records;
    const ORBIT_element unsorted[] = {make_record("", "b", 9, asteroid_kind),
                                      make_record("", "a", 2, asteroid_kind)};
    write_orbit_records(unsorted, records);
    write_file("asteroid.dat", bytes + records.str());
    ASSERT_EQ(load_asteroids(), 0);
    EXPECT_EQ(names_of(asteroid_table), (std::vector<std::string>{"a", "b"}));
}

TEST_F(OrbitCatalogueTest, FailuresBeforeTheCountKeepTheTable) {
    asteroid_table = {make_record("", "Ceres", 1, asteroid_kind)};
    save_asteroids();
    comet_table = {make_record("C/2020 F3", "NEOWISE")};
    const std::string cases[] = {
        read_file("asteroid.dat"),               // another catalogue's tag
        "COMETTABL",                             // shorter than the tag
        header("COMETTABLE1", 0).substr(0, 13),  // count cut short
    };
    for (const auto& bytes : cases) {
        write_file("comet.dat", bytes);
        EXPECT_EQ(load_comets(), -1);
        ASSERT_EQ(comet_table.size(), 1u);
        EXPECT_STREQ(comet_table[0].name, "NEOWISE");
    }
    EXPECT_EQ(load_comets("missing.dat"), -1);
    EXPECT_EQ(comet_table.size(), 1u);
    EXPECT_EQ(load_comets("."), -1);
    EXPECT_EQ(comet_table.size(), 1u);
}

TEST_F(OrbitCatalogueTest, FailuresAfterTheCountEmptyTheTable) {
    comet_table = {make_record("A", "first"), make_record("B", "second")};
    save_comets();
    const std::string good = read_file("comet.dat");

    write_file("comet.dat", good + "trailing bytes");
    ASSERT_EQ(load_comets(), 0);
    EXPECT_EQ(comet_table.size(), 2u);

    std::string too_long_name =
        header("COMETTABLE1", 1) + std::string(64, 'n') + '\0' + "D" + '\0' + std::string(85, '\0');
    std::string too_long_designation =
        header("COMETTABLE1", 1) + "N" + '\0' + std::string(16, 'd') + '\0' + std::string(85, '\0');
    std::string huge_count = header("COMETTABLE1", 0xFFFFFFFF) + good.substr(15);
    const std::string cases[] = {good.substr(0, good.size() - 1), good.substr(0, 20), too_long_name,
                                 too_long_designation, huge_count};
    for (const auto& bytes : cases) {
        comet_table = {make_record("X", "old")};
        write_file("comet.dat", bytes);
        EXPECT_EQ(load_comets(), -1) << bytes.size();
        EXPECT_TRUE(comet_table.empty());
    }

    // Strings that just fill their fields are fine.
    const std::string full = header("COMETTABLE1", 1) + std::string(63, 'n') + '\0' +
                             std::string(15, 'd') + '\0' + std::string(85, '\0');
    write_file("comet.dat", full);
    ASSERT_EQ(load_comets(), 0);
    EXPECT_EQ(std::string(comet_table[0].name), std::string(63, 'n'));
    EXPECT_EQ(std::string(comet_table[0].designation), std::string(15, 'd'));
}

TEST_F(OrbitCatalogueTest, SaveSortsEvenWhenTheFileCannotBeWritten) {
    comet_table = {make_record("B", "b"), make_record("A", "a")};
    save_comets("no-such-folder/comet.dat");
    EXPECT_EQ(names_of(comet_table), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(QDir("no-such-folder").exists());
}

TEST_F(OrbitCatalogueTest, FailedSaveLeavesTheOldFile) {
    comet_table = {make_record("A", "kept")};
    save_comets();
    const std::string before = read_file("comet.dat");
    // The temporary file cannot be made: the old catalogue must survive.
    ASSERT_TRUE(QDir().mkdir("comet.dat.tmp"));
    comet_table.clear();
    save_comets();
    EXPECT_EQ(read_file("comet.dat"), before);
    ASSERT_TRUE(QDir().rmdir("comet.dat.tmp"));
    save_comets();
    EXPECT_EQ(read_file("comet.dat"), header("COMETTABLE1", 0));
    EXPECT_FALSE(QDir().exists("comet.dat.tmp"));
}

TEST(ReadCstringTest, StopsAtNulEndOfStreamOrFullBuffer) {
    char buffer[4];
    std::istringstream in(std::string("ab\0cdef", 7));
    EXPECT_TRUE(read_cstring(buffer, in));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_FALSE(read_cstring(buffer, in));
    EXPECT_STREQ(buffer, "cde");
    std::istringstream end("xy");
    EXPECT_TRUE(read_cstring(buffer, end));
    EXPECT_STREQ(buffer, "xy");
}

TEST(TrimBlanksTest, OnlyBlanksAtBothEnds) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta ", "\ta"}, {"x", "x"}};
    for (const auto& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.in);
        trim_blanks(buffer);
        EXPECT_STREQ(buffer, c.out) << '"' << c.in << '"';
    }
}

TEST_F(OrbitCatalogueTest, SurvivesTruncatedAndRandomFiles) {
    for (int i = 0; i < 6; ++i) {
        const std::string name = "comet " + std::to_string(i);
        comet_table.push_back(make_record(("C/" + std::to_string(i)).c_str(), name.c_str()));
    }
    save_comets();
    const std::string good = read_file("comet.dat");
    for (std::size_t cut = 15; cut < good.size(); ++cut) {
        write_file("comet.dat", good.substr(0, cut));
        EXPECT_EQ(load_comets(), -1) << cut;
        EXPECT_TRUE(comet_table.empty());
    }
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        }
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        if (round % 5 == 0)
            bytes = "COMETTABLE1" + bytes.substr(std::min<std::size_t>(11, bytes.size()));
        write_file("comet.dat", bytes);
        const std::int32_t result = load_comets();
        ASSERT_TRUE(result == 0 || result == -1);
        if (result == 0) {
            EXPECT_LE(comet_table.size() * 87, bytes.size());
            for (const auto& r : comet_table) {
                EXPECT_LT(strnlen(r.name, sizeof r.name), sizeof r.name);
                EXPECT_LT(strnlen(r.designation, sizeof r.designation), sizeof r.designation);
            }
        }
    }
}

}  // namespace
