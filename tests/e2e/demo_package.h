#pragma once
// The firmware package of the update runs, written into the current folder:
// version 2.15.0 with a new controller program, its md5 file, a file that the
// box already holds unchanged, and an installation script.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "tools/package_writer.h"

namespace demo_package {

inline const std::string new_program = "version 2.15.0\nthe new controller program\n";
inline const std::string new_program_md5 = md5_hex(new_program) + "  belvekem\n";
inline const std::string kept_config = "kept as it is\n";
inline const std::string install_script = "#!/bin/sh\necho installed\n";

inline std::string list_line(const std::string& entry, const std::string& destination,
                             const std::string& data, const std::string& permission = "") {
    std::string error;
    const std::string line =
        install_list_line(entry, destination, md5_hex(data), permission, "", error);
    EXPECT_FALSE(line.empty()) << error;
    return line;
}

struct layout {
    std::string version = "2.15.0";
    std::string compatibility = "KX1#2.9.9|\r\n";
    bool leave_out_program = false;  // the list names an entry the package lacks
};

inline void write(const layout& l = {}) {
    std::vector<package_entry> entries = {
        {"updateversion.txt", l.version + "\r\n"},
        {"updateauth.txt", l.compatibility},
        {"filelist.txt",
         list_line("belvekem.new", "/belvekem/belvekem.new", new_program) +
             list_line("belvekem.md5.new", "/belvekem/belvekem.md5.new", new_program_md5) +
             list_line("same.cfg", "/etc/same.cfg", kept_config) +
             list_line("installssh", "/root/installssh", install_script, "755")},
        {"belvekem.md5.new", new_program_md5},
        {"same.cfg", kept_config},
        {"installssh", install_script},
    };
    if (!l.leave_out_program) entries.push_back({"belvekem.new", new_program});
    std::string error;
    ASSERT_TRUE(write_package(package_file_name, entries, package_key(), error)) << error;
}

}  // namespace demo_package
