/*
 * Tests for the comet and asteroid catalogue files and the global tables (comet_table,
 * asteroid_table, satellites_catalogue) that load and save fill or write. Each catalogue file is
 * an 11-byte tag, a 4-byte little-endian record count, then variable-length records: a NUL-ended
 * name, a NUL-ended designation, and an 85-byte fixed part. The tests build the expected bytes by
 * hand with the small helpers below. They cover the byte layout, the sort order that save and load
 * apply to the tables, and which failures keep or empty a table. They also check that a save goes
 * through a ".tmp" file and leaves the old file whole when it fails, and that a damaged file still
 * yields the records before the damage.
 */
#include "catalogues/orbit_catalogue.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "catalogues/mpc_import.h"
#include "platform/process_signals.h"
#include "test_data.h"

namespace {

using OrbitCatalogueTest = CatalogueFolderTest;

// Builds a record from defaults, so fields the test does not set keep the record type's own
// initial values, such as the unset NaN for the osculation epoch and spare.
ORBIT_element make_record(const char* designation, const char* name, std::int32_t number = 0,
                          std::uint32_t kind = comet_kind) {
    ORBIT_element r;
    // Copies at most size-1 characters, so an over-long argument is cut and the field's last byte
    // is never written here.
    std::strncpy(r.designation, designation, sizeof r.designation - 1);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.number = number;
    r.kind = kind;
    return r;
}

// Appends the low `size` bytes of value, least significant first; for example 0x01020304 with size
// 4 appends 04 03 02 01.
void append_le(std::string& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes the double's IEEE bit pattern, so the expected bytes match a save exactly, including the
// sign of zero and NaN payloads.
void append_double(std::string& bytes, double v) {
    append_le(bytes, std::bit_cast<std::uint64_t>(v), 8);
}

// An 11-character tag plus the 4-byte count gives the 15-byte header that every offset below
// counts from.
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
    // Skips the 15-byte header so the stream starts at the first record.
    std::istringstream in(bytes.substr(15));
    std::uint32_t count = 0;
    // The count sits right after the 11-byte tag, in bytes 11 to 14.
    std::memcpy(&count, bytes.data() + 11, 4);
    std::vector<ORBIT_element> records(count);
    // read_orbit_records fills the pre-sized vector in file order; 0 means every record was read.
    EXPECT_EQ(read_orbit_records(records, in), 0);
    return records;
}

// An empty table still writes a full header, and loading such a file replaces the table with
// nothing instead of leaving it unchanged.
TEST_F(OrbitCatalogueTest, EmptyTablesSaveAsTagAndZeroCount) {
    save_comets();
    save_asteroids();
    EXPECT_EQ(read_file("comet.dat"), header("COMETTABLE1", 0));
    EXPECT_EQ(read_file("asteroid.dat"), header("ASTERTABLE1", 0));
    // A stale record shows that the successful load clears the table rather than appending to it.
    comet_table.push_back(make_record("X", "old"));
    EXPECT_EQ(load_comets(), 0);
    EXPECT_TRUE(comet_table.empty());
    EXPECT_EQ(load_asteroids(), 0);
    EXPECT_TRUE(asteroid_table.empty());
}

// Pins every byte of a comet record, so any change to field order, width or byte order fails here.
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
    // Name "C" and its NUL, then the empty designation as a single NUL, then the flags byte that
    // the saved record is expected to hold.
    expected += std::string("C\0\0\x02", 4);
    // The distinct bytes 01 to 04 show the number is stored little-endian.
    append_le(expected, 0x01020304, 4);
    for (double v : {1.25, -2.5, 0.125, 17.75, 0.5, 0.0, 2451545.0}) append_double(expected, v);
    append_le(expected, std::bit_cast<std::uint32_t>(4.5f), 4);
    append_le(expected, std::bit_cast<std::uint32_t>(-1.25f), 4);
    // A new record's osculation epoch and spare value are the unset NaN.
    expected += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
    expected += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
    const std::string bytes = read_file("c.dat");
    // The record is 88 bytes: 2 for the name, 1 for the empty designation, 1 flags byte, 4 for the
    // number, 56 for seven doubles, 8 for two floats and 16 for the two trailing doubles.
    EXPECT_EQ(bytes.size(), 15u + 88u);
    EXPECT_EQ(bytes, expected);
}

// Checks that fields outside the orbit proper, namely the flag, spare and osculation epoch,
// survive a save and load, and that an out-of-range kind is narrowed.
TEST_F(OrbitCatalogueTest, FlagsByteAndUnusedFieldsRoundTrip) {
    ORBIT_element r = make_record("2019 AB", "Kept", 7, asteroid_kind);
    r.flag = true;
    r.spare = 123.5;
    r.osculation_epoch = 2460000.5;
    ORBIT_element odd = make_record("Odd", "Odd kind", 0, 0x85);
    asteroid_table = {r, odd};
    save_asteroids();
    const std::string bytes = read_file("asteroid.dat");
    // The first sorted record starts at 15; "Kept" takes 5 bytes with its NUL and "2019 AB" takes
    // 8, so the flags byte is at 28.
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

// Numbered asteroids come first in ascending number; those with number 0 follow, ordered by name.
TEST_F(OrbitCatalogueTest, AsteroidsSortByNumberUnnumberedLastThenName) {
    asteroid_table = {
        make_record("", "five", 5, asteroid_kind), make_record("", "zero", 0, asteroid_kind),
        make_record("", "one", 1, asteroid_kind), make_record("", "vesta", 0, asteroid_kind),
        make_record("", "Ceres", 0, asteroid_kind)};
    save_asteroids();
    // 1 comes before 5; then the unnumbered ones: "Ceres", "vesta", "zero".
    const std::vector<std::string> expected = {"one", "five", "Ceres", "vesta", "zero"};
    EXPECT_EQ(names_of(asteroid_table), expected);
    // Both the in-memory table and the saved file must be in the sorted order, so save sorts
    // before it writes.
    EXPECT_EQ(names_of(records_in_file(read_file("asteroid.dat"))), expected);
}

// Comets order by designation, then by name, both ignoring letter case.
TEST_F(OrbitCatalogueTest, CometsSortByDesignationThenNameIgnoringCase) {
    comet_table = {make_record("c/2020 f3", "neowise"), make_record("C/2019 Y4", "atlas"),
                   make_record("C/2019 Y4", "Atlas B"), make_record("C/2019", "prefix"),
                   make_record("", "no designation"),   make_record("C/2019 Y4", "ATLAS A")};
    save_comets();
    // The empty designation sorts first and "C/2019" as a prefix precedes "C/2019 Y4". The three
    // Y4 names order as atlas < ATLAS A < Atlas B, because the shorter prefix comes first, and
    // "c/2020 f3" sorts after them despite the lower case.
    const std::vector<std::string> expected = {"no designation", "prefix",  "atlas",
                                               "ATLAS A",        "Atlas B", "neowise"};
    EXPECT_EQ(names_of(comet_table), expected);
    EXPECT_EQ(names_of(records_in_file(read_file("comet.dat"))), expected);
    // Bytes above 0x7F compare unsigned: after every ASCII letter.
    EXPECT_GT(compare_comets(make_record("\xC3", ""), make_record("Z", "")), 0);
}

// Load sorts too, so a file written out of order still yields an ordered table.
TEST_F(OrbitCatalogueTest, LoadSortsWhatItReads) {
    std::string bytes = header("ASTERTABLE1", 2);
    std::ostringstream records;
    const ORBIT_element unsorted[] = {make_record("", "b", 9, asteroid_kind),
                                      make_record("", "a", 2, asteroid_kind)};
    // Writes only the records, unsorted (number 9 before 2); the header is put in front by hand.
    write_orbit_records(unsorted, records);
    write_file("asteroid.dat", bytes + records.str());
    ASSERT_EQ(load_asteroids(), 0);
    EXPECT_EQ(names_of(asteroid_table), (std::vector<std::string>{"a", "b"}));
}

// Failures found before the record count is known leave the current table as it was.
TEST_F(OrbitCatalogueTest, FailuresBeforeTheCountKeepTheTable) {
    asteroid_table = {make_record("", "Ceres", 1, asteroid_kind)};
    save_asteroids();
    comet_table = {make_record("C/2020 F3", "NEOWISE")};
    // The three damaged cases are: the right length but an asteroid tag, only 9 bytes, and the tag
    // plus just 2 of the 4 count bytes.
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
    // A folder cannot be read as a catalogue and also fails without touching the table.
    EXPECT_EQ(load_comets("."), -1);
    EXPECT_EQ(comet_table.size(), 1u);
}

// Once the count has been read, any failure in the records leaves the table empty instead of
// holding a partial or stale list.
TEST_F(OrbitCatalogueTest, FailuresAfterTheCountEmptyTheTable) {
    comet_table = {make_record("A", "first"), make_record("B", "second")};
    save_comets();
    const std::string good = read_file("comet.dat");

    // Bytes after the last counted record are ignored.
    write_file("comet.dat", good + "trailing bytes");
    ASSERT_EQ(load_comets(), 0);
    EXPECT_EQ(comet_table.size(), 2u);

    // 64 characters fill the 64-byte name field with no room for the NUL, so the name is rejected.
    // The 85 zero bytes are the fixed part.
    std::string too_long_name =
        header("COMETTABLE1", 1) + std::string(64, 'n') + '\0' + "D" + '\0' + std::string(85, '\0');
    // Likewise 16 characters overflow the 16-byte designation field.
    std::string too_long_designation =
        header("COMETTABLE1", 1) + "N" + '\0' + std::string(16, 'd') + '\0' + std::string(85, '\0');
    // A count of 0xFFFFFFFF with only two records behind it must fail when the data runs out.
    std::string huge_count = header("COMETTABLE1", 0xFFFFFFFF) + good.substr(15);
    // The cases are: one byte missing at the end, and a cut at byte 20, inside the first record.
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
    // 63 characters plus the NUL exactly fill the name field, and 15 plus NUL fill the designation
    // field.
    write_file("comet.dat", full);
    ASSERT_EQ(load_comets(), 0);
    EXPECT_EQ(std::string(comet_table[0].name), std::string(63, 'n'));
    EXPECT_EQ(std::string(comet_table[0].designation), std::string(15, 'd'));
}

// Sorting happens even when the target folder is missing, and save does not create the folder.
TEST_F(OrbitCatalogueTest, SaveSortsEvenWhenTheFileCannotBeWritten) {
    comet_table = {make_record("B", "b"), make_record("A", "a")};
    save_comets("no-such-folder/comet.dat");
    EXPECT_EQ(names_of(comet_table), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(QDir("no-such-folder").exists());
}

// A folder named like the temporary file makes the save fail before the real file is touched.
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
    // With the obstacle removed, the save replaces the file and removes its temporary file.
    EXPECT_EQ(read_file("comet.dat"), header("COMETTABLE1", 0));
    EXPECT_FALSE(QDir().exists("comet.dat.tmp"));
}

// A catalogue file that cannot be read whole still gives every record before
// the damage: the windows show them rather than an empty list that the next
// change would save over the file.
TEST_F(OrbitCatalogueTest, ADamagedFileGivesTheRecordsBeforeTheDamage) {
    // Real catalogues made from published MPC files; the first k records of
    // each are also saved alone, so that the full file's records up to the
    // (k+1)th start where the short file ends.
    constexpr std::size_t k = 12;
    // The imports fill comet_table and asteroid_table and save them under the default names read
    // below.
    ASSERT_EQ(import_mpc_comets(test_data_path("catalogues/CometEls.trimmed.txt").c_str()), 0);
    ASSERT_EQ(import_mpc_asteroids(test_data_path("catalogues/NEA.trimmed.txt").c_str()), 0);
    const std::vector<ORBIT_element> comets = comet_table, asteroids = asteroid_table;
    ASSERT_GT(comets.size(), k + 1);
    // Only the first k records of each table go into the short files.
    comet_table.resize(k);
    asteroid_table.resize(k);
    ASSERT_TRUE(save_comets("first.dat"));
    ASSERT_TRUE(save_asteroids("first-asteroids.dat"));
    const std::string full = read_file("comet.dat"), first = read_file("first.dat");
    const std::string asteroid_full = read_file("asteroid.dat");
    // The short file's length equals the offset in the full file where record k+1 starts, because
    // both hold the same first k records after their headers.
    const std::size_t record_k1 = first.size();  // where the (k+1)th comet starts
    const std::size_t asteroid_k1 = read_file("first-asteroids.dat").size();
    // Checks that assumption, comparing from byte 15 since the two headers hold different counts.
    ASSERT_EQ(full.compare(15, record_k1 - 15, first, 15), 0);

    // Appends a record whose 64-character name has no room for its NUL, right after the first k
    // good records.
    const std::string oversized_name = full.substr(0, record_k1) + std::string(64, 'n') + '\0' +
                                       "D" + '\0' + std::string(85, '\0');
    std::string huge_count = full;
    // Only the count changes; all records stay intact but the file is no longer whole.
    huge_count.replace(11, 4, "\xFF\xFF\xFF\xFF");
    const struct {
        const char* what;
        bool asteroid;
        std::string bytes;
        std::size_t records;
        bool whole;
    } cases[] = {
        {"whole", false, full, comets.size(), true},
        {"whole, with bytes after the last record", false, full + "tail", comets.size(), true},
        {"cut in the fixed part of a record", false, full.substr(0, record_k1 + 40), k, false},
        {"cut in the name of a record", false, full.substr(0, record_k1 + 3), k, false},
        {"cut between two records", false, full.substr(0, record_k1), k, false},
        {"a name longer than its field", false, oversized_name, k, false},
        {"a count beyond the records", false, huge_count, comets.size(), false},
        {"cut in the count", false, full.substr(0, 13), 0, false},
        {"another catalogue's file", false, asteroid_full, 0, false},
        {"asteroids cut in a record", true, asteroid_full.substr(0, asteroid_k1 + 50), k, false},
    };
    // Each read must report whether the whole file was read and return exactly the first c.records
    // records of the original table, in order.
    for (const auto& c : cases) {
        write_file("damaged.dat", c.bytes);
        const OrbitFileRead read =
            c.asteroid ? read_asteroid_file("damaged.dat") : read_comet_file("damaged.dat");
        const std::vector<ORBIT_element>& all = c.asteroid ? asteroids : comets;
        EXPECT_EQ(read.whole, c.whole) << c.what;
        ASSERT_EQ(read.records.size(), c.records) << c.what;
        EXPECT_EQ(names_of(read.records),
                  names_of({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.records)}))
            << c.what;
    }
    // A file that cannot be opened reads as not whole with no records.
    const OrbitFileRead missing = read_comet_file("missing.dat");
    EXPECT_FALSE(missing.whole);
    EXPECT_TRUE(missing.records.empty());
}

// Every catalogue file is replaced only by a whole new one: a save that fails
// at any point keeps the old file, leaves no temporary file behind and says
// it failed, so that the window can tell the user.
TEST_F(OrbitCatalogueTest, ASaveThatFailsKeepsTheOldFileAndSaysSo) {
    // Small catalogues fit the stream's buffer, so that their only write to
    // the disk is the final flush; large ones fail in the middle.
    const auto comets = [](std::size_t n) {
        // A designation like "C/2020 0" makes each comet distinct.
        comet_table.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = "C/2020 " + std::to_string(i);
            comet_table.push_back(make_record(name.c_str(), name.c_str()));
        }
    };
    const auto asteroids = [](std::size_t n) {
        asteroid_table.clear();
        for (std::size_t i = 1; i <= n; ++i) {
            asteroid_table.push_back(
                make_record("", ("(" + std::to_string(i) + ")").c_str(), 0, asteroid_kind));
        }
    };
    // Each satellite gets its own name and first line; all share one second line.
    const auto satellites = [](std::size_t n) {
        satellites_catalogue.clear();
        const std::string line2 =
            "2 25544  51.6366 171.9406 0007236  35.0669 325.0795 15.49740538474310";
        for (std::size_t i = 1; i <= n; ++i) {
            // 80 bytes hold the 69-character line and its NUL.
            char line1[80];
            std::snprintf(line1, sizeof line1,
                          "1 25544U 98%03zuA   24270.82919909  .00030039  00000+0  53678-3 0  9998",
                          i);
            satellites_catalogue.push_back({"SATELLITE " + std::to_string(i), line1, line2});
        }
    };
    const struct {
        const char* file;
        void (*fill)(std::size_t);
        bool (*save)();
    } catalogues[] = {
        {"comet.dat", +comets, [] { return save_comets(); }},
        {"asteroid.dat", +asteroids, [] { return save_asteroids(); }},
        {"satell.txt", +satellites, save_satellites_file},
    };
    // The two faults are that the temporary file cannot be created, or that writing hits a size
    // limit.
    enum class Fault { no_temporary_file, full_disk };
    const struct {
        const char* what;
        Fault fault;
        std::size_t records;
    } faults[] = {
        {"the temporary file cannot be made", Fault::no_temporary_file, 3},
        {"the disk fills at the final flush", Fault::full_disk, 3},
        {"the disk fills in the middle", Fault::full_disk, 200},
    };
    // Every catalogue is tried against every fault, so both binary and text saves must keep their
    // old file.
    for (const auto& c : catalogues) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(c.file) + ": " + f.what);
            // A 2-record file is saved first and its bytes kept as the file that must survive.
            c.fill(2);
            ASSERT_TRUE(c.save());
            const std::string before = read_file(c.file);
            c.fill(f.records);
            const std::string temporary = std::string(c.file) + ".tmp";
            bool saved = true;
            if (f.fault == Fault::no_temporary_file) {
                // A folder with the temporary file's name blocks creating it; it is removed again
                // so the listing below sees only regular files.
                ASSERT_TRUE(QDir().mkdir(QString::fromStdString(temporary)));
                saved = c.save();
                ASSERT_TRUE(QDir().rmdir(QString::fromStdString(temporary)));
            } else {
                // Limits file size to half the old file, so the larger new catalogue cannot be
                // written whole.
                const FileSizeLimit full_disk(before.size() / 2);
                saved = c.save();
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(read_file(c.file), before);
            // The folder must hold only the catalogue file, with no temporary file left behind.
            EXPECT_EQ(QDir().entryList(QDir::Files).join(' ').toStdString(), c.file);
            // The same save succeeds once the fault is gone, showing the failure came from the
            // fault.
            EXPECT_TRUE(c.save());
            EXPECT_NE(read_file(c.file), before);
            // Removing the file lets the next case start from a fresh 2-record save.
            ASSERT_TRUE(QDir().remove(c.file));
        }
    }
}

// Under a file-size limit, set as the program starts, a save larger than the
// limit fails and says so instead of the signal ending the program in the
// middle of it: the old file stays, no temporary file does. The limit is
// set in a child process, which leaves this one unharmed.
TEST_F(OrbitCatalogueTest, UnderAFileSizeLimitASaveFailsAndSaysSo) {
    comet_table = {make_record("A", "kept")};
    ASSERT_TRUE(save_comets());
    const std::string before = read_file("comet.dat");
    // 201 comets make a file far larger than the limit set below.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "C/2020 " + std::to_string(i);
        comet_table.push_back(make_record(name.c_str(), name.c_str()));
    }
    enum : int { save_refused = 10, save_done = 11 };
    // The limit is set only in the child, so this test process can still write freely afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the file-size signal ignored, an over-limit write fails with an error the save can
        // report, instead of ending the process.
        platform::ignore_file_size_signal();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered: room for the old file plus 100 bytes.
        limit.rlim_cur = before.size() + 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips atexit handlers and stdio flushing that the child shares with the test
        // runner; the exit code carries the save's result.
        _exit(save_comets() ? save_done : save_refused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal means the save did not survive the limit.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), save_refused);
    EXPECT_EQ(read_file("comet.dat"), before);
    EXPECT_EQ(QDir().entryList(QDir::Files).join(' ').toStdString(), "comet.dat");
}

// read_cstring reports success when it stops at a NUL or at end of stream. A full buffer reports
// failure and keeps what fitted.
TEST(ReadCstringTest, StopsAtNulEndOfStreamOrFullBuffer) {
    char buffer[4];
    std::istringstream in(std::string("ab\0cdef", 7));
    EXPECT_TRUE(read_cstring(buffer, in));
    EXPECT_STREQ(buffer, "ab");
    // "cdef" does not fit in 4 bytes, so 3 characters and a NUL are kept and false is returned.
    EXPECT_FALSE(read_cstring(buffer, in));
    EXPECT_STREQ(buffer, "cde");
    std::istringstream end("xy");
    // End of stream without a NUL still counts as a complete string.
    EXPECT_TRUE(read_cstring(buffer, end));
    EXPECT_STREQ(buffer, "xy");
}

// Only spaces are trimmed; a tab counts as text, as "\ta " shows.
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

// Fuzzes the loader with every truncation of a good file and with randomly damaged copies.
TEST_F(OrbitCatalogueTest, SurvivesTruncatedAndRandomFiles) {
    for (int i = 0; i < 6; ++i) {
        const std::string name = "comet " + std::to_string(i);
        comet_table.push_back(make_record(("C/" + std::to_string(i)).c_str(), name.c_str()));
    }
    save_comets();
    const std::string good = read_file("comet.dat");
    // Every cut from the end of the header to one byte short fails, since the count promises 6
    // records.
    for (std::size_t cut = 15; cut < good.size(); ++cut) {
        write_file("comet.dat", good.substr(0, cut));
        EXPECT_EQ(load_comets(), -1) << cut;
        EXPECT_TRUE(comet_table.empty());
    }
    // A fixed seed makes the random cases the same on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        // Overwrites 1 to 8 random bytes.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        }
        // Every third round also truncates to a random shorter length.
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        if (round % 5 == 0)
            bytes = "COMETTABLE1" + bytes.substr(std::min<std::size_t>(11, bytes.size()));
        write_file("comet.dat", bytes);
        const std::int32_t result = load_comets();
        ASSERT_TRUE(result == 0 || result == -1);
        if (result == 0) {
            // Each record takes at least 87 bytes (two NULs and the 85-byte fixed part), so a
            // success cannot report more records than the file could hold.
            EXPECT_LE(comet_table.size() * 87, bytes.size());
            for (const auto& r : comet_table) {
                // Accepted strings must end inside their fields.
                EXPECT_LT(strnlen(r.name, sizeof r.name), sizeof r.name);
                EXPECT_LT(strnlen(r.designation, sizeof r.designation), sizeof r.designation);
            }
        }
    }
}

}  // namespace
