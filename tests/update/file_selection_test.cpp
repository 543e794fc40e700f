/*
 * Drives select_files_to_install against a fake controller on fake serial and network wiring, in
 * the fake clock's time, and checks both the chosen entries and the commands the controller
 * received. The package holds five entries, and the list gives each the md5 of its packaged text,
 * except d, which has none. The box holds a as packaged and an older b, but neither c nor x. The
 * tests cover the version gate and the two query styles, the product filter that drops x for tag
 * KX1, and a silent controller whose timeout depends on the file size. keep_files_for_product is
 * also tested on its own against a table of product lists and tags.
 */
#include "update/file_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/Comutil.h"
#include "link/filepacker_reader.h"
#include "link/testing/link_sockets.h"
#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "sim/testing/fake_controller.h"
#include "tools/package_writer.h"
#include "work_folder_test.h"

namespace {

using Commands = std::vector<std::string>;

// The fake network attaches the controller at this address, and start() connects to the same one.
const std::string address = "10.0.5.1";
const std::string installed_a = "first file";
// The box holds this text at /belvekem/b, while the package holds "new second file", so b's sums
// differ.
const std::string installed_b = "old second file";

std::string entries(const std::vector<install_files>& list) {
    std::string out;
    for (const auto& f : list) out += f.entry + " ";
    return out;
}

// Only the md5 and the products are set here; any size a record has comes from constructing
// install_files.
install_files listed(const std::string& entry, const std::string& md5,
                     const std::string& products = "") {
    install_files file(entry, "/belvekem/" + entry);
    file.md5 = md5;
    file.products = products;
    return file;
}

// The stand-in on fake sockets in virtual time, with two of the listed files
// installed: a as listed, b in an older form; c is missing on the box.
class FileSelectionTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        std::string error;
        ASSERT_TRUE(write_package(package_file_name,
                                  {{"a", installed_a},
                                   {"b", "new second file"},
                                   {"c", std::string(270000, 'c')},
                                   {"d", "always"},
                                   {"x", "other product"}},
                                  package_key(), error))
            << error;
        // d has an empty md5, so it is never queried and is always chosen. x's products "-KX1"
        // exclude tag KX1 but no other tag.
        list_ = {listed("a", md5_hex(installed_a)), listed("b", md5_hex("new second file")),
                 listed("c", md5_hex(std::string(270000, 'c'))), listed("d", ""),
                 listed("x", md5_hex("other product"), "-KX1")};
    }

    void start(sim::ControllerOptions options = {}) {
        // The controller is wired to the fake serial line "ttyS0" and to the fake network at
        // address. Its main program version, 2.14.14, is separate from the version string each
        // test passes to the selection.
        box_ = std::make_unique<sim::FakeController>(
            std::move(options), sim::FakeWiring{&serial_, "ttyS0", &network_, address});
        box_->install_main_program("2.14.14");
        box_->files().write("/belvekem/a", installed_a);
        box_->files().write("/belvekem/b", installed_b);
        box_->power_on();
        ASSERT_TRUE(
            open_link(address.c_str(), 100, 0, sockets_.command_socket(), controller_tcp_port));
        // Clearing the transcript after connecting leaves only the commands sent by the selection
        // under test.
        box_->transcript().clear();
    }

    void TearDown() override {
        // The link is closed before box_ is reset, while the controller it talks to still exists.
        close_link();
        box_.reset();
        WorkFolderTest::TearDown();
    }

    Commands sent() const { return box_->transcript().commands(sim::Channel::Command); }

    std::vector<install_files> list_;
    // The clock, serial system and network are declared before box_, so they are built before the
    // controller wired to them and destroyed after it.
    platform::testing::FakeClock clock_;
    platform::testing::FakeSerialSystem serial_;
    platform::testing::FakeNetwork network_;
    link_testing::LinkSockets sockets_;
    std::unique_ptr<sim::FakeController> box_;
};

TEST_F(FileSelectionTest, ControllerProgramsMd5CommandFromVersion2916) {
    start();
    // a matches and is dropped, b differs, c is missing on the box, d has no md5 to compare, and x
    // is dropped by the KX1 filter after being asked.
    EXPECT_EQ(entries(select_files_to_install("2.9.16", "KX1", list_, false)), "b c d ");
    EXPECT_EQ(sent(), (Commands{":mdfile0,/belvekem/a,-1#", ":mdfile0,/belvekem/b,-1#",
                                ":mdfile0,/belvekem/c,-1#", ":mdfile0,/belvekem/x,-1#"}))
        << "every file with an md5 is asked for, also the one the product filter drops";
}

TEST_F(FileSelectionTest, ShellMd5sumWhenAskedWhateverTheVersion) {
    start();
    EXPECT_EQ(entries(select_files_to_install("2.9.16", "KX1", list_, true)), "b c d ");
    // Only a and b are followed by a catfile read, because md5sum fails for the missing c and x.
    EXPECT_EQ(
        sent(),
        (Commands{":system0md5sum /belvekem/a > ___temporary.md5#", ":catfile0,___temporary.md5#",
                  ":system0md5sum /belvekem/b > ___temporary.md5#", ":catfile0,___temporary.md5#",
                  ":system0md5sum /belvekem/c > ___temporary.md5#",
                  ":system0md5sum /belvekem/x > ___temporary.md5#"}))
        << "a failing md5sum (c and x are missing) keeps the file without reading the sum";
}

TEST_F(FileSelectionTest, NoQueryBeforeVersion2916) {
    start();
    // An empty string or an unreadable version counts as lower than 2.9.16, so nothing is asked
    // and every file passing the product filter is kept.
    for (const char* version : {"2.9.15", "", "garbage"}) {
        EXPECT_EQ(entries(select_files_to_install(version, "KX1", list_, false)), "a b c d ")
            << version;
    }
    // With tag OTHER, x's "-KX1" no longer excludes it, so all five are kept.
    EXPECT_EQ(entries(select_files_to_install("2.9.15", "OTHER", list_, false)), "a b c d x ");
    EXPECT_TRUE(sent().empty());
}

TEST_F(FileSelectionTest, SilentControllerLeavesFilesChosenAfterTheirTimeOuts) {
    sim::ControllerOptions options;
    options.faults.silent_commands = {"mdfile0"};
    start(options);
    const std::vector<install_files> only_c = {list_[2]};
    // listed() never sets the size, so this checks that the record took the packaged entry's size,
    // on which the timeout depends.
    ASSERT_EQ(only_c[0].size, 270000);
    const std::uint32_t before = clock_.tick_count();
    // "3.0" is at or above 2.9.16, so the silenced mdfile0 command is used and must time out.
    EXPECT_EQ(entries(select_files_to_install("3.0", "KX1", only_c, false)), "c ");
    const std::uint32_t waited = clock_.tick_count() - before;
    // The wait grows with the file size: 5000 ms plus one per 1350 bytes, here 5000 + 270000/1350
    // = 5200 ticks. Less than 50 more are allowed for anything else.
    EXPECT_GE(waited, 5000u + 270000u / 1350u);
    EXPECT_LT(waited, 5000u + 270000u / 1350u + 50u);
}

// An empty list or "-" keeps any tag, even an empty one. A leading "-" inverts the list. Items
// split at ";" and are trimmed on the list side only, so "A; B" matches "B" but not " B". Matching
// is case-sensitive, a quoted list is one name, and an empty item matches only an empty tag.
TEST(ProductFilterTest, ProductListsAgainstTags) {
    const struct {
        std::string products, tag;
        bool kept;
    } cases[] = {
        {"", "A", true},         {"", "", true},      {"-A;B", "A", false},
        {"-A;B", "C", true},     {"A; B", "B", true}, {"A; B", " B", false},
        {"A;B", "C", false},     {"a", "A", false},   {"\"A;B\"", "A;B", true},
        {"\"A;B\"", "A", false}, {"-", "A", true},    {"-", "", true},
        {"A;;B", "", true},      {"A;B", "", false},  {"-A;;B", "", false},
    };
    for (const auto& c : cases) {
        // The entry names no packaged file, since the filter looks only at products.
        install_files file("not-in-any-package", "/d");
        file.products = c.products;
        EXPECT_EQ(keep_files_for_product({file}, c.tag).size(), c.kept ? 1u : 0u)
            << "products '" << c.products << "' tag '" << c.tag << "'";
    }
}

TEST(ProductFilterTest, KeepsListOrder) {
    std::vector<install_files> list;
    for (const char* products : {"A", "-A", "", "B;A", "A;C"}) {
        list.emplace_back(std::string("f") + products, "/d");
        list.back().products = products;
    }
    // "-A" is the only record dropped for tag A. The record with empty products is named just "f".
    EXPECT_EQ(entries(keep_files_for_product(list, "A")), "fA f fB;A fA;C ");
}

}  // namespace
