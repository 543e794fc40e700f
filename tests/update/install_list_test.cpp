/*
 * Checks how read_install_file_list turns lines of the package's list entry into records of entry,
 * destination, md5, permission, products and size. Leading empty fields are skipped, and lines
 * with fewer than two fields give no record. Fields past the fifth are ignored. The size is taken
 * from the package, or is -1 when the entry is missing, which clears the caller's flag. A lone CR
 * ends a line, and the flag is only ever cleared, never set.
 */
#include "update/install_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "tools/package_writer.h"
#include "work_folder_test.h"

namespace {

class InstallListTest : public WorkFolderTest {
  protected:
    static void write(const std::string& list) {
        std::string error;
        // The package holds "e" with 5 bytes and "big" with 3000, beside the list under test.
        ASSERT_TRUE(
            write_package(package_file_name,
                          {{"e", "12345"}, {"big", std::string(3000, 'b')}, {"filelist.txt", list}},
                          package_key(), error))
            << error;
    }

    static std::string describe(const std::vector<install_files>& list) {
        std::string out;
        for (const auto& f : list) {
            // Every field is shown, size last, so trimming and lookup results are all visible in
            // one string.
            out += "[" + f.entry + "|" + f.destination + "|" + f.md5 + "|" + f.permission + "|" +
                   f.products + "|" + std::to_string(f.size) + "]";
        }
        return out;
    }
};

TEST_F(InstallListTest, LinesBecomeRecords) {
    const struct {
        std::string list;
        std::string records;
        bool all_present;
    } cases[] = {
        {"e,d\r\n", "[e|d||||5]", true},
        {"e,d,,*\n", "[e|d|*|||5]", true},
        {"e\r\n\r\n,\n", "", true},
        {"e,d,x,y,z,extra", "[e|d|x|y|z|5]", true},
        {",,e,/a b ,  m5 , 644 ,  A; B  \r", "[e|/a b |m5|644|A; B|5]", true},
        {" e,d\nbig,/x\n", "[ e|d||||-1][big|/x||||3000]", false},
        {"e,d\rbig,/y,m\r\n", "[e|d||||5][big|/y|m|||3000]", true},
        {"e," + std::string(253, 'p') + "123,q\n",
         "[e|" + std::string(253, 'p') + "||||5][123|q||||-1]", false},
    };
    for (const auto& c : cases) {
        write(c.list);
        // Starts true, so only a clearing by the function can make it false.
        bool all_present = true;
        EXPECT_EQ(describe(read_install_file_list("filelist.txt", &all_present)), c.records)
            << c.list;
        EXPECT_EQ(all_present, c.all_present) << c.list;
    }
}

TEST_F(InstallListTest, MissingListOrPackageClearsTheFlag) {
    bool all_present = true;
    EXPECT_TRUE(read_install_file_list("filelist.txt", &all_present).empty());
    EXPECT_FALSE(all_present);

    write("e,d\n");
    all_present = true;
    EXPECT_TRUE(read_install_file_list("other.txt", &all_present).empty());
    EXPECT_FALSE(all_present);

    // Starting false checks that a successful read leaves the flag as it was.
    all_present = false;
    EXPECT_EQ(read_install_file_list("filelist.txt", &all_present).size(), 1u);
    EXPECT_FALSE(all_present) << "the function never sets the flag";
}

}  // namespace
