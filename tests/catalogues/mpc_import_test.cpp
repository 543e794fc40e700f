/*
 * Tests the MPC comet and asteroid importers and the calendar helpers they use, with each test run
 * in a private work folder starting from empty catalogues. An importer reads a published text
 * file, fills comet_table or asteroid_table and saves the catalogue file named in Catalogue. The
 * tests check records field by field, return codes and refused-line numbers, and that refusals of
 * cut, overlong or unreadable input leave both the table and its saved file as they were. Helpers
 * build lines from the Hale-Bopp and Ceres samples and compare records bit for bit, and the
 * Catalogue pairs let one test body run against both importers. The last tests cut real lines at
 * every byte and feed randomly damaged files.
 */
#include "catalogues/mpc_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "catalogues/orbit_catalogue.h"
#include "platform/testing/failing_input_files.h"
#include "platform/testing/scripted_dialogs.h"
#include "test_data.h"
#include "text/fixed_columns.h"

namespace {

using MpcImportTest = CatalogueFolderTest;

// π/180. The importers store angles in radians, so an expected angle is the file's degrees times
// this.
constexpr double degree = 0.017453292519943295;

// One comet line in the file's fixed columns. comet_line and the offsets in the tests depend on
// its exact spacing.
const std::string hale_bopp =
    "    CJ95O010  1997 03 29.6884  0.911359  0.994936  130.5984  283.3688   88.9864  20200707  "
    "-2.0  4.0  C/1995 O1 (Hale-Bopp)                                    MPC106342";
// One asteroid line in fixed columns. Later tests overwrite its number (offset 0, 5 wide) and its
// a field (offset 92, 12 wide).
const std::string ceres =
    "00001    3.4   0.15 K205V 162.68631   73.73161   80.28698   10.58862  0.0775571  0.21406009   "
    "2.7676569  0 MPO492748  6751 115 1801-2019 0.60 M-v 30h Williams   0000      (1) Ceres        "
    "      20190915";

// A comet line with q, e and the epoch year replaced (columns 31-40, 41-50, 81-85).
std::string comet_line(const char* q, const char* e, const char* epoch_year = " 2020") {
    std::string line = hale_bopp;
    // Replacements of the same width keep every later column in place, so q and e must be passed
    // 10 characters wide and the year 5. The offsets are 0-based: offset 30 is column 31.
    line.replace(30, 10, q);
    line.replace(40, 10, e);
    line.replace(80, 5, epoch_year);
    return line;
}

std::uint64_t bits(double v) {
    // Bit patterns are compared so that two NaNs with the same bits match and +0.0 differs from
    // -0.0.
    return std::bit_cast<std::uint64_t>(v);
}

// Used after a save and reload, where every value must come back with identical bits.
void expect_same_record(const ORBIT_element& a, const ORBIT_element& b) {
    EXPECT_EQ(a.number, b.number);
    EXPECT_STREQ(a.designation, b.designation);
    EXPECT_STREQ(a.name, b.name);
    // Pointers to members let one loop check all nine double fields.
    const double ORBIT_element::*values[] = {&ORBIT_element::perihelion_argument,
                                             &ORBIT_element::ascending_node,
                                             &ORBIT_element::inclination,
                                             &ORBIT_element::semi_major_axis,
                                             &ORBIT_element::eccentricity,
                                             &ORBIT_element::mean_anomaly,
                                             &ORBIT_element::epoch,
                                             &ORBIT_element::osculation_epoch,
                                             &ORBIT_element::spare};
    for (auto value : values) EXPECT_EQ(bits(a.*value), bits(b.*value)) << a.name;
    EXPECT_EQ(a.kind, b.kind);
    // The float magnitudes are compared by their 32-bit patterns for the same reason.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.magnitude_h),
              std::bit_cast<std::uint32_t>(b.magnitude_h));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.magnitude_g),
              std::bit_cast<std::uint32_t>(b.magnitude_g));
    EXPECT_EQ(a.flag, b.flag);
}

using Import = std::int32_t (*)(const char* path, long* refused_line);

// What the tests of both importers tell apart.
struct Catalogue {
    const char* what;
    Import import;
    std::vector<ORBIT_element>* table;
    const char* saved_file;
    std::size_t numbers_end;  // column where the last number the import reads ends
};
// The asteroid end, 104, is the end of the a field that AsteroidFileWithHeader replaces at offset
// 92, 12 wide. Cuts before these columns must be refused.
const Catalogue comets{"comets", import_mpc_comets, &comet_table, "comet.dat", 100};
const Catalogue asteroids{"asteroids", import_mpc_asteroids, &asteroid_table, "asteroid.dat", 104};

std::string lines(const std::vector<std::string>& text) {
    std::string all;
    // Every line gets "\n", so the result always ends with a line end.
    for (const auto& l : text) all += l + "\n";
    return all;
}

TEST(CalendarTest, JulianDays) {
    const struct {
        std::int32_t year, month;
        double day, jd;
    } cases[] = {
        {2000, 1, 1.5, 2451545.0},        {1582, 10, 15.0, 2299160.5}, {1582, 10, 4.0, 2299159.5},
        {1997, 3, 29.6884, 2450537.1884}, {-4712, 1, 1.5, 0.0},        {1999, 2, 28.0, 2451237.5},
    };
    // The cases include 1582 October 4 and 15, which are consecutive days here (JD 2299159.5 and
    // 2299160.5), and -4712 January 1.5 at JD 0. The tolerance is 1e-7 day.
    for (const auto& c : cases) {
        EXPECT_NEAR(calendar_to_jd(c.year, c.month, c.day), c.jd, 1e-7) << c.year << "-" << c.month;
    }
}

TEST(CalendarTest, PackedDates) {
    const struct {
        const char* packed;
        double jd;
    } cases[] = {
        {"K24AH", 2460600.5}, {"K194R", 2458600.5},  {"K205V", 2459000.5},
        {"J9611", 2450083.5}, {"K24AH5", 2460601.0}, {"K24AH25", 2460600.75},
    };
    // Extra digits add a day fraction: K24AH5 lies 0.5 day after K24AH, and K24AH25 lies 0.25 day
    // after it.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(mpc_packed_date_to_jd(c.packed), c.jd) << c.packed;
    // Short or odd text gives some date but never reads past its end.
    EXPECT_TRUE(std::isfinite(mpc_packed_date_to_jd("")));
    EXPECT_TRUE(std::isfinite(mpc_packed_date_to_jd("K2")));
}

TEST(MpcColumnsTest, CometTableNeedsTheDatesNumbersButNotTheEpoch) {
    std::string line = hale_bopp.substr(0, 131);
    EXPECT_TRUE(check_fixed_columns(line, comet_mpc_columns));
    std::string blank_epoch = line;
    // Blanking offsets 80-89 still passes while blanking 14-17 fails, so the comet table requires
    // that date but not the epoch.
    blank_epoch.replace(80, 10, 10, ' ');
    EXPECT_TRUE(check_fixed_columns(blank_epoch, comet_mpc_columns));
    std::string blank_year = line;
    blank_year.replace(14, 4, 4, ' ');
    EXPECT_FALSE(check_fixed_columns(blank_year, comet_mpc_columns));
    EXPECT_TRUE(check_fixed_columns(ceres, asteroid_mpc_columns));
}

TEST_F(MpcImportTest, PublishedCometsWithTheirElements) {
    ASSERT_EQ(import_mpc_comets(test_data_path("catalogues/CometEls.txt.skyfield-excerpt").c_str()),
              0);
    // The excerpt holds three comets, and 0 means the import succeeded.
    ASSERT_EQ(comet_table.size(), 3u);
    // Sorted by designation: 0001P, CJ95O010, CK20F030.
    const ORBIT_element& halley = comet_table[0];
    EXPECT_STREQ(halley.designation, "0001P");
    EXPECT_STREQ(halley.name, "1P/Halley");
    EXPECT_EQ(halley.number, 1);
    const ORBIT_element& c = comet_table[1];
    EXPECT_STREQ(c.designation, "CJ95O010");
    EXPECT_STREQ(c.name, "C/1995 O1 (Hale-Bopp)");
    EXPECT_EQ(c.number, 0);
    EXPECT_EQ(c.kind, comet_kind);
    EXPECT_FALSE(c.flag);
    EXPECT_DOUBLE_EQ(c.eccentricity, 0.994936);
    // For e < 1 the semi-major axis is q / (1 - e), which is about 179.97 here.
    EXPECT_DOUBLE_EQ(c.semi_major_axis, 0.911359 / (1.0 - 0.994936));
    EXPECT_DOUBLE_EQ(c.perihelion_argument, 130.5984 * degree);
    EXPECT_DOUBLE_EQ(c.ascending_node, 283.3688 * degree);
    EXPECT_DOUBLE_EQ(c.inclination, 88.9864 * degree);
    // Comets get no mean anomaly: 0.0, while spare keeps the unset value.
    EXPECT_EQ(c.mean_anomaly, 0.0);
    EXPECT_NEAR(c.epoch, 2450537.1884, 1e-7);         // 1997 March 29.6884
    EXPECT_DOUBLE_EQ(c.osculation_epoch, 2459037.5);  // 2020 July 7
    EXPECT_EQ(c.magnitude_h, -2.0f);
    EXPECT_EQ(c.magnitude_g, 4.0f);
    EXPECT_TRUE(is_unset_value(c.spare));
    EXPECT_STREQ(comet_table[2].name, "C/2020 F3 (NEOWISE)");

    // What was saved is what the table holds.
    const auto imported = comet_table;
    comet_table.clear();
    ASSERT_EQ(load_comets(), 0);
    ASSERT_EQ(comet_table.size(), imported.size());
    for (std::size_t i = 0; i < imported.size(); ++i)
        expect_same_record(comet_table[i], imported[i]);
}

TEST_F(MpcImportTest, EveryLineOfTheCometFileFits) {
    ASSERT_EQ(import_mpc_comets(test_data_path("catalogues/CometEls.trimmed.txt").c_str()), 0);
    // All 41 lines of the trimmed file are accepted.
    EXPECT_EQ(comet_table.size(), 41u);
    for (const auto& c : comet_table) {
        if (std::strcmp(c.name, "C/2004 C1 (Larsen)") == 0 ||
            std::strcmp(c.name, "332P-B/Ikeya-Murakami") == 0) {
            // No epoch of osculation: 0.0, not the unset value.
            EXPECT_EQ(c.osculation_epoch, 0.0) << c.name;
        }
        if (std::strcmp(c.name, "1I/`Oumuamua") == 0) {
            EXPECT_STREQ(c.designation, "0001I");
            // With e >= 1 the field holds q itself, since q / (1 - e) would be infinite or
            // negative.
            EXPECT_DOUBLE_EQ(c.semi_major_axis, 0.255240);  // e >= 1 keeps q
        }
    }
}

TEST_F(MpcImportTest, CometResultsAndTheirEffects) {
    const std::string ten_comets = [] {
        std::vector<std::string> text;
        for (int i = 0; i < 10; ++i) {
            std::string line = hale_bopp;
            // Offset 11 is the last character of the designation, so the ten records differ.
            line[11] = static_cast<char>('0' + i);
            text.push_back(line);
        }
        return lines(text);
    }();
    // The file saved from the empty table is the 15-byte one checked below.
    save_comets();  // an empty catalogue file that failed imports must not touch
    comet_table = {ORBIT_element{}};

    // A missing file and a folder both give -1 and leave the one-record table alone.
    EXPECT_EQ(import_mpc_comets("missing.txt"), -1);
    EXPECT_EQ(comet_table.size(), 1u);
    EXPECT_EQ(import_mpc_comets("."), -1);
    EXPECT_EQ(comet_table.size(), 1u);

    write_file("html.txt", "<html>\n<body>no comets</body>\n</html>\n");
    // No line is a record: -3, and the table is emptied.
    EXPECT_EQ(import_mpc_comets("html.txt"), -3);
    EXPECT_TRUE(comet_table.empty());

    comet_table = {ORBIT_element{}};
    write_file("q0.txt", lines({comet_line("  0.0     ", "  0.5     ")}) + ten_comets);
    // q = 0 on the first line ends the import with -3, even though ten good lines follow.
    EXPECT_EQ(import_mpc_comets("q0.txt"), -3);
    EXPECT_TRUE(comet_table.empty());
    // Still the 15 bytes saved from the empty table: the -3 refusal empties the table but writes
    // no file.
    EXPECT_EQ(read_file("comet.dat").size(), 15u);

    write_file("q0-late.txt",
               ten_comets + lines({comet_line("  0.0     ", "  0.5     ")}) + ten_comets);
    // With q = 0 after ten records, those ten are kept and saved, and the ten after it are not
    // read.
    EXPECT_EQ(import_mpc_comets("q0-late.txt"), 0);
    EXPECT_EQ(comet_table.size(), 10u);
    comet_table.clear();
    EXPECT_EQ(load_comets(), 0);
    EXPECT_EQ(comet_table.size(), 10u);

    // An empty file (a download that failed) is refused: the catalogue file stays.
    write_file("empty.txt", "");
    const std::string ten_saved = read_file("comet.dat");
    comet_table = {ORBIT_element{}};
    EXPECT_EQ(import_mpc_comets("empty.txt"), -3);
    EXPECT_TRUE(comet_table.empty());
    EXPECT_EQ(read_file("comet.dat"), ten_saved);

    // CR LF line ends read like LF; the last line counts without its line end.
    std::string crlf = ten_comets;
    // Each inserted '\r' pushes the '\n' one place to the right, so the next search starts at at +
    // 2, past the pair.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    write_file("no-final-end.txt", crlf + hale_bopp);
    EXPECT_EQ(import_mpc_comets("no-final-end.txt"), 0);
    // hale_bopp itself also ends its designation in '0', like the first of the ten, so 11 records
    // means the duplicate designation is kept.
    EXPECT_EQ(comet_table.size(), 11u);
}

// Published files whose last line lost its line end (as an editor or a cut
// download leaves them): the last record is read like the others.
TEST_F(MpcImportTest, LastLineWithoutLineEndIsRead) {
    const struct {
        const char* file;
        Import import;
        const std::vector<ORBIT_element>* table;
        const char* last_name;
    } cases[] = {
        {"catalogues/CometEls.no-final-line-end.txt", import_mpc_comets, &comet_table, "1P/Halley"},
        {"catalogues/MPCORB.no-final-line-end.DAT", import_mpc_asteroids, &asteroid_table,
         "(4) Vesta"},
    };
    for (const auto& c : cases) {
        const std::string bytes = read_file(test_data_path(c.file));
        ASSERT_FALSE(bytes.empty());
        // Each file must really lack its final line end. The record count of newlines + 1 then
        // includes the unterminated line.
        ASSERT_NE(bytes.back(), '\n') << c.file;
        ASSERT_EQ(c.import(test_data_path(c.file).c_str(), nullptr), 0) << c.file;
        EXPECT_EQ(c.table->size(), std::size_t(std::count(bytes.begin(), bytes.end(), '\n') + 1));
        EXPECT_TRUE(std::any_of(c.table->begin(), c.table->end(), [&](const ORBIT_element& r) {
            return std::strcmp(r.name, c.last_name) == 0;
        })) << c.file;
    }
}

// Every refusal that keeps the catalogue as it was: a download cut inside the
// last line (its shortened number, 0.9739 for 0.9739408, would pass for a
// value), a line far longer than any record (a file whose line ends were
// lost), and a read error part-way (a failing drive or share), which is no
// end of the file. Neither the table nor its file changes.
TEST_F(MpcImportTest, RefusedFilesKeepTheCatalogueAndItsFile) {
    const auto joined_from = [](std::string text, std::size_t kept_lines) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kept_lines; ++i) at = text.find('\n', at) + 1;
        text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '\n'),
                   text.end());
        return text;
    };
    const std::string comet_file = test_data_path("catalogues/CometEls.trimmed.txt");
    const std::string asteroid_file = test_data_path("catalogues/NEA.trimmed.txt");
    write_file("comets-joined.txt", joined_from(read_file(comet_file), 0));
    write_file("asteroids-joined.txt", joined_from(read_file(asteroid_file), 0));
    write_file("asteroids-joined-after-3.txt", joined_from(read_file(asteroid_file), 3));
    const struct {
        std::string file;
        const Catalogue& catalogue;
        bool fails_half_way;
        std::int32_t result;
        long line;
    } cases[] = {
        {test_data_path("catalogues/NEA.cut-in-a.txt"), asteroids, false, mpc_import_cut_off, 0},
        {test_data_path("catalogues/CometEls.cut-in-H.txt"), comets, false, mpc_import_cut_off, 0},
        {"comets-joined.txt", comets, false, mpc_import_line_too_long, 1},
        {"asteroids-joined.txt", asteroids, false, mpc_import_line_too_long, 1},
        {"asteroids-joined-after-3.txt", asteroids, false, mpc_import_line_too_long, 4},
        {asteroid_file, asteroids, true, mpc_import_not_opened, 0},
        {comet_file, comets, true, mpc_import_not_opened, 0},
    };
    for (const auto& c : cases) {
        std::optional<platform::testing::FailingInputFiles> failing;
        // Reads of that file fail after half its bytes, which must give not_opened with no line to
        // blame.
        if (c.fails_half_way) failing.emplace(c.file, read_file(c.file).size() / 2);
        *c.catalogue.table = {ORBIT_element{}};
        write_file(c.catalogue.saved_file, "old catalogue");
        // Starts at -1 so the check proves that the importer wrote the line, 0 when no line is to
        // blame.
        long line = -1;
        EXPECT_EQ(c.catalogue.import(c.file.c_str(), &line), c.result) << c.file;
        EXPECT_EQ(line, c.line) << c.file;
        EXPECT_EQ(c.catalogue.table->size(), 1U) << c.file;
        EXPECT_EQ(read_file(c.catalogue.saved_file), "old catalogue") << c.file;
    }
}

// Wherever a download stops inside a real line, the import either refuses the
// file or takes that line with every number whole.
TEST_F(MpcImportTest, EveryCutOfARealLineGivesWholeNumbersOrARefusal) {
    const struct {
        const char* file;
        const Catalogue& catalogue;
    } cases[] = {
        {"catalogues/NEA.trimmed.txt", asteroids},
        {"catalogues/CometEls.trimmed.txt", comets},
    };
    const auto numbers = [](const ORBIT_element& r) {
        return std::vector<std::uint64_t>{bits(r.perihelion_argument),
                                          bits(r.ascending_node),
                                          bits(r.inclination),
                                          bits(r.semi_major_axis),
                                          bits(r.eccentricity),
                                          bits(r.mean_anomaly),
                                          bits(r.epoch),
                                          bits(r.osculation_epoch),
                                          std::bit_cast<std::uint32_t>(r.magnitude_h),
                                          std::bit_cast<std::uint32_t>(r.magnitude_g)};
    };
    for (const auto& c : cases) {
        const std::string text = read_file(test_data_path(c.file));
        // first_end is where the second line starts; whole keeps the first two lines with their
        // line ends.
        const std::size_t first_end = text.find('\n') + 1;
        const std::string whole = text.substr(0, text.find('\n', first_end) + 1);
        write_file("whole.txt", whole);
        ASSERT_EQ(c.catalogue.import("whole.txt", nullptr), 0) << c.file;
        const std::vector<ORBIT_element> reference = *c.catalogue.table;
        ASSERT_EQ(reference.size(), 2U);
        // cut runs from 1 to one short of the second line's length without its '\n', so each file
        // ends inside that line with no line end.
        for (std::size_t cut = 1; cut < whole.size() - first_end - 1; ++cut) {
            write_file("cut.txt", whole.substr(0, first_end + cut));
            const std::int32_t result = c.catalogue.import("cut.txt", nullptr);
            // Before numbers_end the last number may be shortened, so the file must be refused.
            // From numbers_end on, every number is whole and must match the reference bit for bit.
            if (cut < c.catalogue.numbers_end) {
                EXPECT_EQ(result, mpc_import_cut_off) << c.file << " cut after " << cut;
                continue;
            }
            ASSERT_EQ(result, 0) << c.file << " cut after " << cut;
            ASSERT_EQ(c.catalogue.table->size(), 2U);
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(numbers((*c.catalogue.table)[i]), numbers(reference[i]))
                    << c.file << " cut after " << cut;
            }
        }
    }
}

// A UTF-8 byte-order mark before the first line, as some editors save a file,
// costs no record.
TEST_F(MpcImportTest, ByteOrderMarkBeforeTheFirstLineIsPassedOver) {
    // Three bytes of UTF-8 byte-order mark go in front of the three-comet excerpt.
    write_file(
        "comets-bom.txt",
        "\xEF\xBB\xBF" + read_file(test_data_path("catalogues/CometEls.txt.skyfield-excerpt")));
    const struct {
        std::string file;
        const Catalogue& catalogue;
        const char* first_designation;
    } cases[] = {
        {test_data_path("catalogues/MPCORB.byte-order-mark.DAT"), asteroids, "00001"},
        {"comets-bom.txt", comets, "CJ95O010"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.catalogue.import(c.file.c_str(), nullptr), 0) << c.file;
        // 3 for the comet excerpt and 4 for the asteroid file, so the mark costs no record.
        EXPECT_EQ(c.catalogue.table->size(), c.catalogue.table == &comet_table ? 3U : 4U);
        EXPECT_TRUE(std::any_of(c.catalogue.table->begin(), c.catalogue.table->end(),
                                [&](const ORBIT_element& r) {
                                    return std::strcmp(r.designation, c.first_designation) == 0;
                                }))
            << c.file;
    }
}

TEST_F(MpcImportTest, CometSemiMajorAxisAndEpoch) {
    // The first line gives a = 1.0 / (1 - 0.5) = 2.0. The second has e = 1.0, which keeps q = 1.0,
    // and a blank epoch year.
    write_file("c.txt", lines({comet_line("  1.0     ", "  0.5     "),
                               comet_line("  1.0     ", "  1.0     ", "     ")}));
    ASSERT_EQ(import_mpc_comets("c.txt"), 0);
    ASSERT_EQ(comet_table.size(), 2u);
    std::vector<double> axes = {comet_table[0].semi_major_axis, comet_table[1].semi_major_axis};
    // Both records share one designation, so their order is not fixed and the axes are sorted
    // before comparing.
    std::sort(axes.begin(), axes.end());
    EXPECT_EQ(axes, (std::vector<double>{1.0, 2.0}));
    for (const auto& c : comet_table) {
        // 2459037.5 comes from the epoch 20200707; the blank year gives 0.0.
        EXPECT_EQ(c.osculation_epoch, c.eccentricity == 1.0 ? 0.0 : 2459037.5);
    }
}

TEST_F(MpcImportTest, AsteroidFileWithHeader) {
    // Four header lines, the last 202 dashes, that the importer must pass over.
    const std::string header =
        "MINOR PLANET CENTER ORBIT DATABASE (MPCORB)\n"
        "\n"
        "Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e            n"
        "           a        Reference #Obs #Opp    Arc    rms  Perts   Computer\n" +
        std::string(202, '-') + "\n";
    // A record numbered 99 with a = 0. With four records and (4) Vesta at index 3, it is not among
    // them.
    const std::string zero_a = [] {
        std::string line = ceres;
        line.replace(92, 12, "   0.0000000");
        line.replace(0, 5, "00099");
        return line;
    }();
    write_file("MPCORB.DAT",
               header + read_file(test_data_path("catalogues/MPCORB.excerpt.DAT")) + zero_a + "\n");
    ASSERT_EQ(import_mpc_asteroids("MPCORB.DAT"), 0);
    ASSERT_EQ(asteroid_table.size(), 4u);
    const ORBIT_element& a = asteroid_table[0];
    EXPECT_EQ(a.number, 1);
    EXPECT_STREQ(a.designation, "00001");
    EXPECT_STREQ(a.name, "(1) Ceres");
    EXPECT_EQ(a.kind, asteroid_kind);
    EXPECT_DOUBLE_EQ(a.epoch, 2459000.5);  // K205V = 2020 May 31
    // An asteroid's osculation epoch is its epoch.
    EXPECT_EQ(a.osculation_epoch, a.epoch);
    EXPECT_DOUBLE_EQ(a.mean_anomaly, 162.68631 * degree);
    EXPECT_DOUBLE_EQ(a.perihelion_argument, 73.73161 * degree);
    EXPECT_DOUBLE_EQ(a.ascending_node, 80.28698 * degree);
    EXPECT_DOUBLE_EQ(a.inclination, 10.58862 * degree);
    EXPECT_DOUBLE_EQ(a.eccentricity, 0.0775571);
    EXPECT_DOUBLE_EQ(a.semi_major_axis, 2.7676569);
    EXPECT_EQ(a.magnitude_h, 3.4f);
    EXPECT_EQ(a.magnitude_g, 0.15f);
    EXPECT_STREQ(asteroid_table[3].name, "(4) Vesta");
    // The saved file starts with an 11-byte tag. The record count follows it.
    EXPECT_EQ(read_file("asteroid.dat").substr(0, 11), "ASTERTABLE1");
}

TEST_F(MpcImportTest, AsteroidResults) {
    ASSERT_EQ(import_mpc_asteroids(test_data_path("catalogues/NEA.trimmed.txt").c_str()), 0);
    EXPECT_EQ(asteroid_table.size(), 40u);
    EXPECT_EQ(asteroid_table[0].number, 433);
    EXPECT_STREQ(asteroid_table[0].name, "(433) Eros");
    EXPECT_DOUBLE_EQ(asteroid_table[0].epoch, 2458666.5);  // K1972 = 2019 July 2
    // -1 leaves the 40 records alone.
    EXPECT_EQ(import_mpc_asteroids("missing.txt"), -1);
    EXPECT_EQ(asteroid_table.size(), 40u);
    // A comet file as asteroids gives -3 and empties the table, and the empty file after it leaves
    // the saved file unchanged.
    EXPECT_EQ(import_mpc_asteroids(test_data_path("catalogues/CometEls.trimmed.txt").c_str()), -3);
    EXPECT_TRUE(asteroid_table.empty());
    const std::string forty_saved = read_file("asteroid.dat");
    write_file("empty.txt", "");
    EXPECT_EQ(import_mpc_asteroids("empty.txt"), -3);
    EXPECT_EQ(read_file("asteroid.dat"), forty_saved);
}

TEST_F(MpcImportTest, RecordLimitEndsTheImportWithAMessage) {
    std::string text;
    text.reserve((ceres.size() + 1) * (mpc_import_record_limit + 5));
    for (std::size_t i = 0; i < mpc_import_record_limit + 5; ++i) {
        std::string line = ceres;
        // Five-digit numbers with leading zeros: 00000, 00001, and so on, so every line has its
        // own number.
        const std::string number = std::to_string(100000 + i).substr(1);
        line.replace(0, 5, number);
        text += line + "\n";
    }
    write_file("big.txt", text);
    platform::testing::ScriptedDialogs dialogs;
    dialogs.answer(platform::MessageAnswer::Ok);
    // Five lines past the limit, the import still returns 0, keeps exactly the limit, shows one
    // error box and saves that many records.
    ASSERT_EQ(import_mpc_asteroids("big.txt"), 0);
    EXPECT_EQ(asteroid_table.size(), mpc_import_record_limit);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "Maximum number of object reached");
    EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes()[0].buttons, platform::MessageButtons::Ok);
    const std::string saved = read_file("asteroid.dat");
    std::uint32_t count = 0;
    // The count is read as 4 bytes right after the tag, in host byte order.
    std::memcpy(&count, saved.data() + 11, 4);
    EXPECT_EQ(count, mpc_import_record_limit);
}

// What a file gives the line rules of both importers: a line longer than any
// record, and a last line without its line end that stops before column end.
struct LineShape {
    bool too_long = false;
    bool cut_before_end = false;
};
// Follows the importers' line rules. A line longer than 1023 characters, not counting a CR before
// its LF, is too long, and the first one found ends the scan. A non-empty last line without a line
// end is cut when it stops, before any CR, short of end.
LineShape line_shape(const std::string& bytes, std::size_t end) {
    LineShape shape;
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos;
         start = at + 1, at = bytes.find('\n', start)) {
        std::size_t length = at - start;
        if (length > 0 && bytes[at - 1] == '\r') --length;
        if (length > 1023) {
            shape.too_long = true;
            return shape;
        }
    }
    const std::string last = bytes.substr(start);
    shape.too_long = last.size() > 1023;
    // find gives npos when there is no CR, and the min turns that into the line's length.
    shape.cut_before_end = !last.empty() && std::min(last.find('\r'), last.size()) < end;
    return shape;
}

TEST_F(MpcImportTest, SurvivesTruncatedAndRandomFiles) {
    const std::string comet_text = read_file(test_data_path("catalogues/CometEls.trimmed.txt"));
    const std::string asteroid_text = read_file(test_data_path("catalogues/NEA.trimmed.txt"));
    // The fixed seed makes every run use the same 400 files.
    std::mt19937 random(8);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = round % 2 == 0 ? comet_text : asteroid_text;
        // The source files are not empty, so the modulo is defined and the file shrinks to fewer
        // bytes than its source.
        bytes.resize(random() % bytes.size());
        for (int f = 0; f < 20; ++f) {
            const std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
            if (!bytes.empty()) bytes[at] = static_cast<char>(random() & 0xFF);
        }
        // Every seventh round gets a run of 3000 bytes without a line end, which always makes one
        // line too long.
        if (round % 7 == 0) bytes.insert(bytes.size() / 2, std::string(3000, 'x'));
        write_file("fuzz.txt", bytes);
        // The comet import may stop early at a line with q = 0; the asteroid
        // import reads every line, so its answer follows from the lines.
        const LineShape comet_shape = line_shape(bytes, comets.numbers_end);
        const std::int32_t comet_result = import_mpc_comets("fuzz.txt");
        EXPECT_TRUE(comet_result == 0 || comet_result == mpc_import_no_record ||
                    (comet_result == mpc_import_line_too_long && comet_shape.too_long) ||
                    (comet_result == mpc_import_cut_off && comet_shape.cut_before_end))
            << comet_result;
        const LineShape asteroid_shape = line_shape(bytes, asteroids.numbers_end);
        const std::int32_t asteroid_result = import_mpc_asteroids("fuzz.txt");
        if (asteroid_shape.too_long) {
            EXPECT_EQ(asteroid_result, mpc_import_line_too_long);
        } else if (asteroid_shape.cut_before_end) {
            EXPECT_EQ(asteroid_result, mpc_import_cut_off);
        } else {
            EXPECT_TRUE(asteroid_result == 0 || asteroid_result == mpc_import_no_record)
                << asteroid_result;
        }
        // Whatever the input, every name stays terminated within its array.
        for (const auto& r : comet_table) EXPECT_LT(std::strlen(r.name), sizeof r.name);
    }
}

}  // namespace
