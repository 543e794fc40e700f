#include "catalogues/satellite_catalogue.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "platform/testing/failing_input_files.h"
#include "test_data.h"

namespace {

using SatellitesTest = CatalogueFolderTest;

// The trailing blanks are part of the expected name: loading must keep name lines exactly as read.
const std::string iss_name = "ISS (ZARYA)             ";
// Each line is 69 characters long; line1_with, the shape cases and most files below start from
// these two lines.
const std::string iss1 = "1 25544U 98067A   24270.82919909  .00030039  00000+0  53678-3 0  9998";
const std::string iss2 = "2 25544  51.6366 171.9406 0007236  35.0669 325.0795 15.49740538474310";

// Line 1 of the ISS set with another designator (columns 10-17) and number.
std::string line1_with(const std::string& designator, const std::string& number = "25544") {
    // replace(9, 8) covers 0-based positions 9-16, which are columns 10-17, and replace(2, 5)
    // covers columns 3-7. The arguments must be 8 and 5 characters long so the line stays 69 long;
    // line1_with("20001A  ", "    5") gives "1     5U 20001A   24270...".
    std::string line = iss1;
    line.replace(9, 8, designator);
    line.replace(2, 5, number);
    return line;
}

// Joins the lines with LF only, so these files test reading without CR; "satell.txt" itself is
// written with CRLF.
std::string lf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// The first n lines of a file, with their line ends.
std::string lines_of(const std::string& path, std::size_t n) {
    // read_file is a static member of the fixture, so this free function can call it.
    const std::string text = CatalogueFolderTest::read_file(path);
    std::size_t at = 0;
    // After n passes, at points just past the n-th '\n', so the substring keeps every line end.
    for (std::size_t line = 0; line < n; ++line) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

// Lists the catalogue's designators in catalogue order; the tests compare two such lists to tell
// whether an import changed anything.
std::vector<std::string> designators() {
    std::vector<std::string> ids;
    for (const auto& e : satellites_catalogue) ids.push_back(tle_international_id(e));
    return ids;
}

// Load mode: clear is true and update_only is false, so the file's sets replace the whole
// catalogue.
int load(const std::string& path) {
    return import_tle_file(path, true, false);
}

// A strict less between each pair of neighbours means the catalogue is sorted and holds no two
// entries that compare equal, i.e. no satellite twice.
void expect_catalogue_invariant() {
    for (std::size_t i = 1; i < satellites_catalogue.size(); ++i) {
        EXPECT_TRUE(less_international_id(satellites_catalogue[i - 1], satellites_catalogue[i]));
    }
    // The index must hold exactly one entry per set after each change.
    EXPECT_EQ(satellites_index.size(), satellites_catalogue.size());
}

TEST(TleShapeTest, LineShapes) {
    std::string digit_at_63 = iss1;
    digit_at_63[63] = '5';
    std::string long_line1 = iss1 + "  extra";
    std::string bad_checksum = iss1;
    // Index 68 is the last character. A letter there is still accepted (the case expects true), so
    // the shape test does not check that digit.
    bad_checksum[68] = 'x';
    const struct {
        std::string line;
        bool line1, line2;
    } cases[] = {
        {iss1, true, false},
        {iss2, false, true},
        {iss1.substr(0, 68), false, false},
        {digit_at_63, false, false},
        {long_line1, true, false},
        {bad_checksum, true, false},
        {"", false, false},
        {std::string(69, ' '), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_tle_line1(c.line), c.line1) << c.line;
        EXPECT_EQ(is_tle_line2(c.line), c.line2) << c.line;
    }
    // Spaces alone and the empty line count as blank, while a tab counts as not blank for this
    // function.
    EXPECT_FALSE(tle_line_not_blank("   "));
    EXPECT_FALSE(tle_line_not_blank(""));
    EXPECT_TRUE(tle_line_not_blank("\t"));
}

// Two-digit years 56 and 57 map to 2056 and 1957. Blank designator columns give "2000-000". A
// number padded with blanks is trimmed to "5". Sixteen characters are too short for a designator,
// seventeen are enough.
TEST(TleFieldsTest, DesignatorAndCatalogueNumber) {
    const struct {
        std::string line1;
        std::string id;
        std::string number;
    } cases[] = {
        {iss1, "1998-067A", "25544"},
        {line1_with("56001A  "), "2056-001A", "25544"},
        {line1_with("57001B  "), "1957-001B", "25544"},
        {line1_with("        ", "    5"), "2000-000", "5"},
        {line1_with("21066ABC"), "2021-066ABC", "25544"},
        {iss1.substr(0, 16), "", "25544"},
        {iss1.substr(0, 17), "1998-067A", "25544"},
        {"1 123", "", ""},
    };
    for (const auto& c : cases) {
        const TLE_element e{"", c.line1, ""};
        EXPECT_EQ(tle_international_id(e), c.id) << c.line1;
        EXPECT_EQ(tle_catalog_number(e), c.number) << c.line1;
    }
}

// Loading into designator order means the ISS set is found by searching, not by its place in the
// file.
TEST_F(SatellitesTest, ThreeLineFileLoadsInDesignatorOrder) {
    ASSERT_EQ(load(test_data_path("catalogues/stations.txt")), tle_import_done);
    EXPECT_EQ(satellites_catalogue.size(), 23u);
    expect_catalogue_invariant();
    const auto ids = designators();
    const auto iss = std::find(ids.begin(), ids.end(), "1998-067A");
    ASSERT_NE(iss, ids.end());
    // designators() keeps catalogue order, so the position found in ids is the position in
    // satellites_catalogue.
    const TLE_element& e = satellites_catalogue[static_cast<std::size_t>(iss - ids.begin())];
    EXPECT_EQ(e.name, iss_name);  // kept as read, blanks included
    EXPECT_EQ(e.line1, iss1);
    EXPECT_EQ(e.line2, iss2);
}

TEST_F(SatellitesTest, CrLfFilesLoadWithoutTheirCr) {
    ASSERT_EQ(load(test_data_path("catalogues/celestrak-crlf.trimmed.txt")), tle_import_done);
    EXPECT_EQ(satellites_catalogue.size(), 10u);
    for (const auto& e : satellites_catalogue) {
        EXPECT_EQ(e.line1.find('\r'), std::string::npos);
        EXPECT_EQ(e.line2.size(), 69u);
    }
}

// Stations are loaded first so that the next load, which clears, must leave only its own single
// set.
TEST_F(SatellitesTest, ALastSetWithoutLineEndCounts) {
    ASSERT_EQ(load(test_data_path("catalogues/stations.txt")), tle_import_done);
    // A single-object download: its only set ends without a line end.
    ASSERT_EQ(load(test_data_path("catalogues/tle-2line-zero-padded-nofinalnewline.txt")),
              tle_import_done);
    EXPECT_EQ(designators(), std::vector<std::string>{"2002-038A"});
    // The last character of the unterminated line is kept, not cut off as if it were a line end.
    EXPECT_EQ(satellites_catalogue[0].line2.back(), '3');
    // Add mode (clear false, update_only false): the set with the "0 " name line joins the one
    // already held, and "0 " stays part of its name.
    ASSERT_EQ(
        import_tle_file(test_data_path("catalogues/tle-3le-zero-name-line.txt"), false, false),
        tle_import_done);
    EXPECT_EQ(designators(), (std::vector<std::string>{"2002-038A", "2012-050A"}));
    EXPECT_EQ(satellites_catalogue[1].name, "0 BEIDOU M5");
}

// The copy gets a CRLF empty line at the start and, after every third line, a CRLF empty line and
// an LF empty line.
TEST_F(SatellitesTest, EmptyLinesBetweenSetsArePassedOver) {
    // The CelesTrak download with an empty line after every set and at the
    // start: no set after the first empty line may be lost.
    const std::string crlf = read_file(test_data_path("catalogues/celestrak-crlf.trimmed.txt"));
    std::string spaced = "\r\n";
    std::size_t line = 0;
    for (std::size_t start = 0; start < crlf.size();) {
        // end - start + 1 copies each line with its own '\n', and with its '\r' when it has one.
        const std::size_t end = crlf.find('\n', start);
        spaced += crlf.substr(start, end - start + 1);
        if (++line % 3 == 0) spaced += "\r\n\n";
        start = end + 1;
    }
    write_file("spaced.txt", spaced);
    ASSERT_EQ(load("spaced.txt"), tle_import_done);
    const auto spaced_ids = designators();
    ASSERT_EQ(load(test_data_path("catalogues/celestrak-crlf.trimmed.txt")), tle_import_done);
    // Both the order and the count must match the plain file, so no set after an empty line was
    // lost or doubled.
    EXPECT_EQ(spaced_ids, designators());
    EXPECT_EQ(spaced_ids.size(), 10u);
}

// Five sets, four with blank designator columns. All four read as "2000-000" and are told apart by
// catalogue number in ascending order (81014 to 81052). They come before 2018-075B.
TEST_F(SatellitesTest, SetsWithBlankDesignatorColumnsAreToldApartByNumber) {
    ASSERT_EQ(load(test_data_path("catalogues/tle-2line-blank-designators.trimmed.txt")),
              tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), 5u);
    std::vector<std::string> numbers;
    for (const auto& e : satellites_catalogue) numbers.push_back(tle_catalog_number(e));
    EXPECT_EQ(numbers, (std::vector<std::string>{"81014", "81036", "81037", "81052", "43637"}));
    EXPECT_EQ(designators(), (std::vector<std::string>{"2000-000", "2000-000", "2000-000",
                                                       "2000-000", "2018-075B"}));
    expect_catalogue_invariant();

    // Such a set is still replaced by a newer set of the same object.
    std::string newer = satellites_catalogue[2].line2;
    newer[10] = '9';
    write_file("newer.txt", lf({satellites_catalogue[2].line1, newer}));
    // Update-only mode (clear false, update_only true): the set must replace the one it matches,
    // not be added beside it.
    ASSERT_EQ(import_tle_file("newer.txt", false, true), tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), 5u);
    EXPECT_EQ(satellites_catalogue[2].line2, newer);
}

// Two sets are one satellite only when both the designator and the catalogue
// number agree: analyst objects share placeholder designators.
TEST_F(SatellitesTest, SatellitesSharingADesignatorStayApart) {
    // Four analyst objects share 1958-002B and are ordered by number; within this file the
    // designator decides first, so 45605 (2020-011D) comes before 45604 (2020-028C).
    const std::string analysts = test_data_path("catalogues/tle-2line-analyst-58002B.trimmed.txt");
    ASSERT_EQ(load(analysts), tle_import_done);
    std::vector<std::string> numbers;
    for (const auto& e : satellites_catalogue) numbers.push_back(tle_catalog_number(e));
    EXPECT_EQ(numbers,
              (std::vector<std::string>{"80000", "80001", "80002", "80003", "45605", "45604"}));
    EXPECT_EQ(designators(), (std::vector<std::string>{"1958-002B", "1958-002B", "1958-002B",
                                                       "1958-002B", "2020-011D", "2020-028C"}));
    expect_catalogue_invariant();
    // Added again, every satellite finds itself: nothing doubles.
    ASSERT_EQ(import_tle_file(analysts, false, false), tle_import_done);
    EXPECT_EQ(satellites_catalogue.size(), 6u);
    // "satell.txt" keeps them all, and reads back the same.
    ASSERT_TRUE(save_satellites_file());
    ASSERT_EQ(load("satell.txt"), tle_import_done);
    EXPECT_EQ(satellites_catalogue.size(), 6u);

    // Numbers are compared by value: a zero-padded number is the same
    // satellite, and 9 comes before 10.
    write_file("padded.txt", lf({"nine", line1_with("20001A  ", "    9"), iss2, "ten",
                                 line1_with("20001A  ", "   10"), iss2, "nine again",
                                 line1_with("20001A  ", "00009"), iss2}));
    // "    9" and "00009" are one satellite and the later "nine again" replaces "nine". Compared
    // as text, "00009" would sort after "   10", so the order nine again, ten shows that numbers
    // are compared by value.
    ASSERT_EQ(load("padded.txt"), tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), 2u);
    EXPECT_EQ(satellites_catalogue[0].name, "nine again");
    EXPECT_EQ(satellites_catalogue[1].name, "ten");
}

// A set replaces the one held for its satellite only when its epoch (line 1,
// columns 19-32) is not older; within one file, too, the newest set counts.
TEST_F(SatellitesTest, AnOlderSetNeverReplacesANewerOne) {
    const std::string stations_2024 = test_data_path("catalogues/stations.txt");
    const std::string stations_2013 = test_data_path("catalogues/stations.txt.2013");
    const std::string iss_2013 =
        "1 25544U 98067A   13084.31616830  .00008798  00000-0  14976-3 0  4755";
    // replace(18, 14) overwrites columns 19-32, the epoch. "56001" is read as 2056 and "99001" as
    // 1999, so the smaller text is the newer epoch.
    const std::string epoch_1999 = line1_with("98067A  ").replace(18, 14, "99001.00000000");
    const std::string epoch_2056 = line1_with("98067A  ").replace(18, 14, "56001.00000000");
    write_file("newer-first.txt", lf({"new", iss1, iss2, "old", iss_2013, iss2}));
    write_file("older-first.txt", lf({"old", iss_2013, iss2, "new", iss1, iss2}));
    write_file("centuries.txt", lf({"2056", epoch_2056, iss2, "1999", epoch_1999, iss2}));
    // held is loaded first with clearing. Cases without it clear through their own flag, so no
    // earlier case's catalogue carries over.
    const struct {
        const char* what;
        std::string held;  // loaded first, when given
        std::string file;
        bool clear, update_only;
        std::string iss_line1;
    } cases[] = {
        {"update with an older file", stations_2024, stations_2013, false, true, iss1},
        {"add an older file", stations_2024, stations_2013, false, false, iss1},
        {"update with a newer file", stations_2013, stations_2024, false, true, iss1},
        {"newer set first in one file", "", "newer-first.txt", true, false, iss1},
        {"older set first in one file", "", "older-first.txt", true, false, iss1},
        {"2056 is newer than 1999", "", "centuries.txt", true, false, epoch_2056},
    };
    for (const auto& c : cases) {
        if (!c.held.empty()) {
            ASSERT_EQ(load(c.held), tle_import_done) << c.what;
        }
        ASSERT_EQ(import_tle_file(c.file, c.clear, c.update_only), tle_import_done) << c.what;
        const auto ids = designators();
        const auto iss = std::find(ids.begin(), ids.end(), "1998-067A");
        ASSERT_NE(iss, ids.end()) << c.what;
        EXPECT_EQ(satellites_catalogue[static_cast<std::size_t>(iss - ids.begin())].line1,
                  c.iss_line1)
            << c.what;
        expect_catalogue_invariant();
    }
    // The 2013 file's station that the 2024 one lacks still comes in by Add.
    ASSERT_EQ(load(stations_2024), tle_import_done);
    ASSERT_EQ(import_tle_file(stations_2013, false, false), tle_import_done);
    EXPECT_GT(satellites_catalogue.size(), 23u);
}

// "satell.txt" that cannot be read whole still gives the sets before the
// damage, and says it was not whole; a missing or empty file is an empty
// catalogue, read whole.
TEST_F(SatellitesTest, LoadingSatellTxtKeepsTheSetsBeforeTheDamage) {
    // "satell.txt" is produced by save_satellites_file, so the cases below cut a file in the exact
    // format the program writes.
    ASSERT_EQ(load(test_data_path("catalogues/stations.txt")), tle_import_done);
    ASSERT_TRUE(save_satellites_file());
    const std::string whole = read_file("satell.txt");
    const auto first_lines = [&](std::size_t n) {
        std::size_t at = 0;
        for (std::size_t line = 0; line < n; ++line) at = whole.find('\n', at) + 1;
        return whole.substr(0, at);
    };
    // Three lines per set: first_sets(4) is the first four sets with their CRLF ends.
    const auto first_sets = [&](std::size_t n) { return first_lines(3 * n); };
    std::string digit_at_63 = line1_with("20001A  ");
    digit_at_63[63] = '7';
    const struct {
        const char* what;
        std::string bytes;
        std::size_t sets;
        bool whole;
    } cases[] = {
        {"whole", whole, 23, true},
        {"empty", "", 0, true},
        {"cut inside line 2", first_lines(3 * 5 + 2) + iss2.substr(0, 40), 5, false},
        {"cut after a line 1", first_lines(3 * 6 + 2), 6, false},
        {"a malformed set in the middle",
         first_sets(4) + "X\r\n" + digit_at_63 + "\r\n" + iss2 + "\r\n" +
             whole.substr(first_sets(4).size()),
         4, false},
    };
    for (const auto& c : cases) {
        write_file("satell.txt", c.bytes);
        // A stale entry is put in first, so each case shows that loading replaces the catalogue
        // even when the file is empty or damaged.
        satellites_catalogue = {TLE_element{"old", iss1, iss2}};
        // load_satellites_file returns true only when the whole file was read. The sets read
        // before the damage are kept either way, and the index is rebuilt for them.
        EXPECT_EQ(load_satellites_file(), c.whole) << c.what;
        EXPECT_EQ(satellites_catalogue.size(), c.sets) << c.what;
        EXPECT_EQ(satellites_index.size(), c.sets) << c.what;
        expect_catalogue_invariant();
    }
    // A missing file is an empty catalogue, read whole.
    ASSERT_TRUE(QDir().remove("satell.txt"));
    EXPECT_TRUE(load_satellites_file());
    EXPECT_TRUE(satellites_catalogue.empty());
    // A directory in place of the file cannot be read: the result is false, and the catalogue is
    // still empty.
    ASSERT_TRUE(QDir().mkdir("satell.txt"));
    EXPECT_FALSE(load_satellites_file());
    EXPECT_TRUE(satellites_catalogue.empty());
}

TEST_F(SatellitesTest, TheThreeModes) {
    const std::string a1 = line1_with("20001A  ", "00001"), b1 = line1_with("20002A  ", "00002"),
                      c1 = line1_with("20003A  ", "00003");
    write_file("start.txt", lf({"A", a1, iss2, "B", b1, iss2}));
    std::string changed2 = iss2;
    changed2[10] = '9';
    write_file("file.txt", lf({b1, changed2, "C", c1, iss2}));

    ASSERT_EQ(load("start.txt"), tle_import_done);
    // Update mode only replaces sets already held: C is passed over and the size stays 2. B's name
    // becomes its designator because the new set has no name line.
    ASSERT_EQ(import_tle_file("file.txt", false, true), tle_import_done);  // update
    ASSERT_EQ(satellites_catalogue.size(), 2u);
    EXPECT_EQ(satellites_catalogue[1].name, "2020-002A");  // a two-line set names itself
    EXPECT_EQ(satellites_catalogue[1].line2, changed2);

    ASSERT_EQ(load("start.txt"), tle_import_done);
    // Add mode also replaces B, and it inserts C in designator order with its name line.
    ASSERT_EQ(import_tle_file("file.txt", false, false), tle_import_done);  // add
    EXPECT_EQ(designators(), (std::vector<std::string>{"2020-001A", "2020-002A", "2020-003A"}));
    EXPECT_EQ(satellites_catalogue[1].line2, changed2);
    EXPECT_EQ(satellites_catalogue[2].name, "C");

    // Load mode clears first, so A, which file.txt lacks, is gone.
    ASSERT_EQ(import_tle_file("file.txt", true, false), tle_import_done);  // load
    EXPECT_EQ(designators(), (std::vector<std::string>{"2020-002A", "2020-003A"}));
    expect_catalogue_invariant();
}

// With equal epochs the later set of the same satellite wins, both for a real designator and for
// the blank "2000-000" one.
TEST_F(SatellitesTest, LaterSetsOfOneSatelliteWin) {
    const std::string blank = line1_with("        ", "81014");
    write_file("dup.txt",
               lf({"first", iss1, iss2, "x", blank, iss2, "second", iss1, iss2, "y", blank, iss2}));
    ASSERT_EQ(load("dup.txt"), tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), 2u);
    EXPECT_EQ(designators(), (std::vector<std::string>{"1998-067A", "2000-000"}));
    EXPECT_EQ(satellites_catalogue[0].name, "second");
    EXPECT_EQ(satellites_catalogue[1].name, "y");
}

// Each case must be refused with tle_import_malformed in both clear and add mode. The catalogue
// and the index stay as they were even when clearing was asked for.
TEST_F(SatellitesTest, MalformedFilesChangeNothing) {
    ASSERT_EQ(load(test_data_path("catalogues/stations.txt")), tle_import_done);
    const auto before = designators();
    std::string digit_at_63 = line1_with("20001A  ");
    digit_at_63[63] = '7';
    const std::string cases[] = {
        lf({"A", iss1, iss2, "B", digit_at_63, iss2}),  // bad line 1 after good sets
        lf({iss1, iss1}),                               // line 1 where line 2 belongs
        lf({"name", "another name", iss2}),
        lf({"short 1", iss1.substr(0, 60), iss2}),
        lf({"A", "1 short", iss1, iss2}),  // a short "1 ..." line is no line 1
        read_file(test_data_path("catalogues/celestrak-bad-download-http503.txt")),
        read_file(test_data_path("catalogues/celestrak-bad-download-http500-mixed.txt")),
        lf({"A", iss1, "", iss2}),                              // a set cut by an empty line
        lf({"A", iss1, " \t", iss2}),                           // or by a blank one
        lf({"A", iss1, iss2}) + std::string(2000, 'x') + "\n",  // a line of no element set
        // good sets, then a set cut by an empty line: nothing of the file is
        // taken, not even the sets before the cut
        lines_of(test_data_path("catalogues/stations.txt"), 3 * 3 + 2) + "\n" + iss2 + "\n",
    };
    for (const auto& text : cases) {
        write_file("bad.txt", text);
        for (bool clear : {true, false}) {
            EXPECT_EQ(import_tle_file("bad.txt", clear, false), tle_import_malformed) << text;
            EXPECT_EQ(designators(), before);
            EXPECT_EQ(satellites_index.size(), before.size());
        }
    }
    // A missing path and a directory fail to open rather than count as malformed.
    EXPECT_EQ(import_tle_file("missing.txt", true, false), tle_import_not_opened);
    EXPECT_EQ(import_tle_file(".", true, false), tle_import_not_opened);
    EXPECT_EQ(designators(), before);
}

// Lines of blanks (spaces, tabs, a CR) between sets are passed over as empty
// ones are, and a byte-order mark before the first line costs no name: the
// sets read as they would without them.
TEST_F(SatellitesTest, BlankLinesAndAByteOrderMarkChangeNoSet) {
    const std::string spaced =
        read_file(test_data_path("catalogues/stations.blank-line-between-sets.txt"));
    // Replaces one blank line of four spaces (after the '\n' before it) with another form of blank
    // or empty lines.
    const auto with_blank_line = [&spaced](const std::string& blank) {
        std::string text = spaced;
        return text.replace(text.find("\n    \n") + 1, 5, blank);
    };
    const std::string cases[] = {
        spaced,
        with_blank_line("\t\n"),
        with_blank_line(" \t \r\n"),
        with_blank_line("\r\r\n"),
        with_blank_line("\n   \n\n"),
        read_file(test_data_path("catalogues/stations.byte-order-mark.txt")),
    };
    // Every variant, and the file with a byte-order mark, must give the same two sets. The first
    // name equals iss_name, so the mark did not become part of it.
    for (const auto& text : cases) {
        write_file("sets.txt", text);
        ASSERT_EQ(load("sets.txt"), tle_import_done) << text;
        ASSERT_EQ(satellites_catalogue.size(), 2U);
        EXPECT_EQ(satellites_catalogue[0].name, iss_name);
        EXPECT_EQ(satellites_catalogue[0].line1, iss1);
        EXPECT_EQ(satellites_catalogue[0].line2, iss2);
        EXPECT_EQ(satellites_catalogue[1].name, "CSS (TIANHE)            ");
    }
}

// A line of blanks before a line 1 is passed over, never taken for the name
// line of a set: the set that follows is a two-line set named by its
// designator.
TEST_F(SatellitesTest, ALineOfBlanksNeverNamesASet) {
    for (const char* blanks : {"   ", " \t", "\r"}) {
        write_file("sets.txt", lf({"A", iss1, iss2, blanks, line1_with("20002A  "), iss2}));
        ASSERT_EQ(load("sets.txt"), tle_import_done) << blanks;
        ASSERT_EQ(satellites_catalogue.size(), 2u);
        EXPECT_EQ(satellites_catalogue[0].name, "A");
        EXPECT_EQ(satellites_catalogue[1].name, "2020-002A");
    }
}

// A read error part-way (a failing drive or share) is no end of the file: the
// sets read before it are not merged, and nothing changes.
TEST_F(SatellitesTest, AReadErrorPartWayChangesNothing) {
    ASSERT_EQ(load(test_data_path("catalogues/tle-2line-catalog.trimmed.txt")), tle_import_done);
    const auto before = designators();
    const std::string stations = test_data_path("catalogues/stations.txt");
    // The stations file fails to read after half of its bytes. Without this the import would
    // succeed.
    platform::testing::FailingInputFiles failing(stations, read_file(stations).size() / 2);
    for (bool clear : {true, false}) {
        // A read error is reported as not opened, not as malformed, and with clearing asked for
        // the catalogue still keeps the earlier file's sets.
        EXPECT_EQ(import_tle_file(stations, clear, false), tle_import_not_opened);
        EXPECT_EQ(designators(), before);
    }
}

TEST_F(SatellitesTest, AFileWithoutAnySetIsRefused) {
    ASSERT_EQ(load(test_data_path("catalogues/stations.txt")), tle_import_done);
    const auto before = designators();
    const std::string beidou = read_file(test_data_path("catalogues/tle-3le-zero-name-line.txt"));
    // An empty file, empty lines only, or a name line with no set after it: none holds a set, so
    // each is refused in both modes.
    const std::string cases[] = {
        "",                                       // an empty download
        "\r\n\n",                                 // empty lines only
        beidou.substr(0, beidou.find('\n') + 1),  // the name line of a set, then nothing
    };
    for (const auto& text : cases) {
        write_file("none.txt", text);
        for (bool clear : {true, false}) {
            EXPECT_EQ(import_tle_file("none.txt", clear, false), tle_import_malformed) << text;
            EXPECT_EQ(designators(), before);
        }
    }
}

TEST_F(SatellitesTest, ASetCutByTheEndOfTheFileIsDropped) {
    const std::string a1 = line1_with("20001A  "), b1 = line1_with("20002A  ");
    const std::string cases[] = {
        lf({"A", a1, iss2, "B", b1}),
        lf({"A", a1, iss2, "B"}),
        lf({"A", a1, iss2}) + "\r\n" + lf({"B", b1}),
    };
    // Unlike the damaged "satell.txt" above, an imported file whose last set is cut is still done:
    // the cut set is dropped, and the load replaces the stale entry with A alone.
    for (const auto& text : cases) {
        satellites_catalogue = {TLE_element{"old", iss1, iss2}};
        write_file("cut.txt", text);
        EXPECT_EQ(load("cut.txt"), tle_import_done) << text;
        EXPECT_EQ(designators(), std::vector<std::string>{"2020-001A"}) << text;
    }
    write_file("name-then-line1.txt", lf({"1 short name", a1, iss2}));
    ASSERT_EQ(load("name-then-line1.txt"), tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), 1u);
    EXPECT_EQ(satellites_catalogue[0].name, "1 short name");
}

TEST_F(SatellitesTest, SavedFileIsThreeLineCrLfAndReadsBackTheSame) {
    // An empty catalogue saves as an empty file. Read back as an import, that file holds no set
    // and is refused, and the catalogue stays empty.
    save_satellites_file();
    EXPECT_EQ(read_file("satell.txt"), "");
    EXPECT_EQ(load("satell.txt"), tle_import_malformed);
    EXPECT_TRUE(satellites_catalogue.empty());
    ASSERT_EQ(load(test_data_path("catalogues/tle-2line-catalog.trimmed.txt")), tle_import_done);
    ASSERT_EQ(import_tle_file(test_data_path("catalogues/stations.txt"), false, false),
              tle_import_done);
    const auto catalogue = satellites_catalogue;
    save_satellites_file();
    std::string expected;
    for (const auto& e : catalogue)
        expected += e.name + "\r\n" + e.line1 + "\r\n" + e.line2 + "\r\n";
    EXPECT_EQ(read_file("satell.txt"), expected);
    EXPECT_EQ(satellites_catalogue[0].name,
              "1958-002A");  // a two-line set, named by its designator

    // clear_satellites empties the index along with the catalogue, so the reload below starts from
    // nothing.
    clear_satellites();
    EXPECT_TRUE(satellites_index.empty());
    ASSERT_EQ(load("satell.txt"), tle_import_done);
    ASSERT_EQ(satellites_catalogue.size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(satellites_catalogue[i].name, catalogue[i].name);
        EXPECT_EQ(satellites_catalogue[i].line1, catalogue[i].line1);
        EXPECT_EQ(satellites_catalogue[i].line2, catalogue[i].line2);
    }
}

TEST_F(SatellitesTest, DisplayOrderFollowsTheSortSettings) {
    write_file("s.txt", lf({" beta", line1_with("20001A  ", "    5"), iss2, "alpha ",
                            line1_with("20003A  ", "25544"), iss2, "Gamma",
                            line1_with("20002A  ", "  700"), iss2}));
    ASSERT_EQ(load("s.txt"), tle_import_done);
    // Names in display order, read through satellites_index.
    const auto rows = [] {
        std::vector<std::string> names;
        for (std::int32_t i : satellites_index) {
            names.push_back(satellites_catalogue[static_cast<std::size_t>(i)].name);
        }
        return names;
    };
    const struct {
        std::int32_t column;
        bool ascending;
        std::vector<std::string> names;
    } cases[] = {
        {0, true, {"Gamma", "alpha ", " beta"}},  // trimmed names, byte order
        {0, false, {" beta", "alpha ", "Gamma"}},
        {1, true, {"alpha ", " beta", "Gamma"}},  // "25544" < "5" < "700" as text
        {1, false, {"Gamma", " beta", "alpha "}},
        {2, true, {" beta", "Gamma", "alpha "}},
        {2, false, {"alpha ", "Gamma", " beta"}},
    };
    for (const auto& c : cases) {
        satellites_sort_column = c.column;
        satellites_sort_ascending = c.ascending;
        // The index is re-sorted from the globals set just before, so the settings must be
        // assigned before this call.
        sort_satellites_index();
        EXPECT_EQ(rows(), c.names) << c.column << c.ascending;
    }

    // An all-empty element marks a set for removal; remove_empty_elements takes it out and keeps
    // the order and the index size.
    satellites_catalogue[1] = TLE_element{};
    remove_empty_elements();
    EXPECT_EQ(designators(), (std::vector<std::string>{"2020-001A", "2020-003A"}));
    expect_catalogue_invariant();
}

TEST_F(SatellitesTest, SurvivesTruncatedAndRandomFiles) {
    const std::string good = read_file(test_data_path("catalogues/stations.txt"));
    // The fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        // Each round cuts the file at a random length and overwrites up to five bytes with line
        // ends, blanks, digits, NUL or a letter.
        std::string bytes = good.substr(0, random() % good.size());
        const int flips = static_cast<int>(random() % 6);
        for (int f = 0; f < flips && !bytes.empty(); ++f) {
            const char choices[] = {' ', '\n', '\r', '1', '2', '\0', 'x'};
            bytes[random() % bytes.size()] = choices[random() % sizeof choices];
        }
        write_file("fuzz.txt", bytes);
        const auto before = designators();
        // The modes vary: clearing on even rounds and update-only every third round, so the
        // combinations are covered.
        const int result = import_tle_file("fuzz.txt", round % 2 == 0, round % 3 == 0);
        // A damaged file may still import when its sets are intact; otherwise it must be refused
        // and leave the designators unchanged.
        EXPECT_TRUE(result == tle_import_done || result == tle_import_malformed);
        if (result == tle_import_malformed) {
            EXPECT_EQ(designators(), before);
        }
        expect_catalogue_invariant();
    }
}

// Names are Latin-1 in "satell.txt", as on the controller. A name line of an
// imported file that is valid UTF-8 is stored in Latin-1, a character without
// a Latin-1 form as "?" and told; any other name line is Latin-1 already and
// kept as read, as is every ASCII one.
TEST_F(SatellitesTest, ImportedNamesAreStoredInLatin1) {
    // A name line is converted only when it is valid UTF-8 as a whole: characters up to U+00FF
    // become single Latin-1 bytes, and others become "?" and are told. A line that is not valid
    // UTF-8 (a broken sequence, an overlong form, a surrogate, a value beyond U+10FFFF) is kept
    // byte for byte.
    const struct {
        const char* what;
        std::string in_file;
        std::string stored;
        bool told;
    } cases[] = {
        {"ASCII", iss_name, iss_name, false},
        {"Latin-1", "M\xDCLLER-SAT", "M\xDCLLER-SAT", false},
        {"UTF-8 within Latin-1", "M\xC3\x9CLLER-SAT", "M\xDCLLER-SAT", false},
        {"UTF-8 at the ends of Latin-1", "\xC2\xA0\xC3\xBF ", "\xA0\xFF ", false},
        {"UTF-8 beyond Latin-1", "\xCE\xA9MEGA \xC3\x9C", "?MEGA \xDC", true},
        {"UTF-8 just beyond Latin-1", "A\xC4\x80", "A?", true},
        {"UTF-8 of three and four bytes", "SAT \xE2\x82\xAC \xF0\x9F\x9B\xB0", "SAT ? ?", true},
        {"Latin-1 that starts like UTF-8", "\xC3\x41 \xDC", "\xC3\x41 \xDC", false},
        {"Latin-1 cut like UTF-8", "SAT \xC3", "SAT \xC3", false},
        {"Latin-1 of one byte above ASCII", "SAT \xA9", "SAT \xA9", false},
        {"overlong form", "SAT \xC0\xAF", "SAT \xC0\xAF", false},
        {"overlong form of three bytes", "SAT \xE0\x9F\xBF", "SAT \xE0\x9F\xBF", false},
        {"surrogate", "SAT \xED\xA0\x80", "SAT \xED\xA0\x80", false},
        {"beyond U+10FFFF", "SAT \xF4\x90\x80\x80", "SAT \xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("names.txt", lf({c.in_file, iss1, iss2, "B", line1_with("20002A  "), iss2}));
        // told starts non-empty, so the case shows that the import empties it before adding the
        // names it reports.
        std::vector<TLE_element> told = {TLE_element{"left from before", iss1, iss2}};
        ASSERT_EQ(import_tle_file("names.txt", true, false, &told), tle_import_done);
        ASSERT_EQ(satellites_catalogue.size(), 2u);
        EXPECT_EQ(satellites_catalogue[0].name, c.stored);
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            // The reported set carries its name as stored, with the "?", not as read.
            EXPECT_EQ(told[0].name, c.stored);
        }

        ASSERT_TRUE(save_satellites_file());
        // The converted name set sorts before 2020-002A, so its name is the first line of the
        // saved file.
        EXPECT_EQ(read_file("satell.txt").substr(0, c.stored.size() + 2), c.stored + "\r\n");
        // "satell.txt" is Latin-1 as written: read back, the name is the same.
        satellites_catalogue.clear();
        ASSERT_TRUE(load_satellites_file());
        EXPECT_EQ(satellites_catalogue[0].name, c.stored);
    }
    // A name in "satell.txt" is never taken for UTF-8, whatever its bytes.
    for (const std::string name : {"M\xDCLLER-SAT", "M\xC3\x9CLLER-SAT", "\xCE\xA9MEGA"}) {
        write_file("satell.txt", name + "\r\n" + iss1 + "\r\n" + iss2 + "\r\n");
        ASSERT_TRUE(load_satellites_file());
        ASSERT_EQ(satellites_catalogue.size(), 1u);
        EXPECT_EQ(satellites_catalogue[0].name, name);
    }
}

// Only the names that go into the catalogue are told: not those of sets an
// update passes over, nor those of sets older than the ones kept.
TEST_F(SatellitesTest, OnlyNamesTakenIntoTheCatalogueAreTold) {
    const std::string omega = "\xCE\xA9MEGA";
    const std::string a1 = line1_with("20001A  ", "00001"), b1 = line1_with("20002A  ", "00002");
    std::string older_b1 = b1;
    // An epoch of 2020, older than the 2024 one of b1.
    older_b1.replace(18, 14, "20270.82919909");
    write_file("start.txt", lf({"A", a1, iss2}));
    write_file("file.txt", lf({omega, a1, iss2, omega, b1, iss2}));
    write_file("older.txt", lf({omega, older_b1, iss2}));
    // Add tells both sets with the unstorable name. Update tells only A, since B is not held and
    // is passed over. After file.txt has brought B in, the older B is not taken, so nothing is
    // told.
    const struct {
        const char* what;
        std::vector<std::string> before;  // files imported before, in add mode
        const char* file;
        bool update_only;
        std::vector<std::string> told;  // their designators
    } cases[] = {
        {"add", {}, "file.txt", false, {"2020-001A", "2020-002A"}},
        {"update", {}, "file.txt", true, {"2020-001A"}},
        {"older set", {"file.txt"}, "older.txt", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load("start.txt"), tle_import_done);
        for (const auto& before : c.before) {
            ASSERT_EQ(import_tle_file(before, false, false), tle_import_done);
        }
        std::vector<TLE_element> told;
        ASSERT_EQ(import_tle_file(c.file, false, c.update_only, &told), tle_import_done);
        std::vector<std::string> ids;
        for (const auto& e : told) ids.push_back(tle_international_id(e));
        EXPECT_EQ(ids, c.told);
    }
    // A refused file tells nothing.
    write_file("bad.txt", lf({omega, a1, "2 bad"}));
    // A refused file still empties told, so no names are left over from before.
    std::vector<TLE_element> told = {TLE_element{"left from before", iss1, iss2}};
    EXPECT_EQ(import_tle_file("bad.txt", false, false, &told), tle_import_malformed);
    EXPECT_TRUE(told.empty());
}

// The published element-set files are ASCII: every name line goes into the
// catalogue and into "satell.txt" byte for byte, and nothing is told.
TEST_F(SatellitesTest, PublishedFilesKeepEveryNameByteForByte) {
    for (const char* file :
         {"stations.txt", "stations.txt.2013", "celestrak-crlf.trimmed.txt",
          "tle-2line-catalog.trimmed.txt", "tle-2line-analyst-58002B.trimmed.txt",
          "tle-2line-blank-designators.trimmed.txt", "tle-2line-zero-padded-nofinalnewline.txt",
          "tle-3le-zero-name-line.txt", "stations.byte-order-mark.txt",
          "stations.blank-line-between-sets.txt"}) {
        SCOPED_TRACE(file);
        const std::string path = test_data_path(std::string("catalogues/") + file);
        // The file's name lines: the line before each line 1 that is no line 2.
        std::vector<std::string> names;
        std::string text = read_file(path);
        // The byte-order mark is dropped so that the first name line compares equal to the stored
        // name.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        std::string previous;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (line.ends_with('\r')) line.pop_back();
            if (is_tle_line1(line) && !previous.empty() && !is_tle_line2(previous) &&
                tle_line_not_blank(previous)) {
                names.push_back(previous);
            }
            previous = line;
            at = end + 1;
        }
        std::vector<TLE_element> told;
        ASSERT_EQ(import_tle_file(path, true, false, &told), tle_import_done);
        EXPECT_TRUE(told.empty());
        ASSERT_TRUE(save_satellites_file());
        const std::string saved = read_file("satell.txt");
        std::size_t three_line_sets = 0;
        for (const auto& e : satellites_catalogue) {
            // A set named by its own designator came without a name line, so it has no name line
            // to compare.
            if (e.name == tle_international_id(e)) continue;
            ++three_line_sets;
            EXPECT_NE(std::find(names.begin(), names.end(), e.name), names.end()) << e.name;
            // The leading CRLF lets the first set of the file match the same pattern as the
            // others.
            EXPECT_NE(("\r\n" + saved).find("\r\n" + e.name + "\r\n" + e.line1 + "\r\n"),
                      std::string::npos)
                << e.name;
        }
        // A file has name lines exactly when the catalogue holds three-line sets from it.
        EXPECT_EQ(three_line_sets == 0, names.empty());
    }
}

}  // namespace
