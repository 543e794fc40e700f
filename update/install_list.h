#pragma once
// The package's install list ("filelist.txt"), one line per packaged file:
//   entry,destination[,md5[,permission[,products]]]
// Runs of ',' (and CR, LF) are one separator, so no field can stay empty
// between two others.

#include <cstdint>
#include <string>
#include <vector>

struct install_files {
    // md5, permission and products empty; size from the package entry.
    install_files(std::string entry_name, std::string destination_path);

    std::string entry;        // the entry inside the package
    std::string destination;  // the path on the controller
    std::string md5;          // expected md5 of the installed file; empty: always sent
    std::string permission;   // after the upload: empty nothing, "*" run, else a chmod mode
    std::string products;     // tags separated by ';', "-" first to exclude; empty: all
    std::int32_t size;        // bytes of the entry; -1 when it cannot be used
};

// The records of the named entry of the package, in file order. all_present
// is only ever cleared: when the list cannot be opened, or when one of its
// entries is missing from the package.
std::vector<install_files> read_install_file_list(const char* entry_name, bool* all_present);
