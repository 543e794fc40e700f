#pragma once
// The one writer of firmware packages, in the layout and scrambling that
// filepacker_reader_class reads (link/filepacker_reader.h). Used by the tests,
// the controller stand-in's tests and the command-line tool.

#include <string>
#include <vector>

struct package_entry {
    std::string name;  // at least one byte, no 0 byte
    std::string data;
};

// The scrambled bytes of a package holding the entries in order; an empty key
// leaves them plain. Empty when an entry cannot be stored (error says why).
std::string build_package(const std::vector<package_entry>& entries, const std::string& key,
                          std::string& error);

// build_package written to path. False with error set when it cannot be built
// or written; a failed write leaves no partial package behind.
bool write_package(const std::string& path, const std::vector<package_entry>& entries,
                   const std::string& key, std::string& error);

// Scrambles (or unscrambles) bytes that start at offset 0 of a package, so
// that a test can store a hand-made, broken layout as the reader would see it.
void scramble_package_bytes(std::string& bytes, const std::string& key);

// md5 of data as 32 lower-case hex digits, as the controller reports it.
std::string md5_hex(const std::string& data);

// One line of the install list "filelist.txt", ended by CR LF. The list
// cannot hold an empty field before a filled one (the later fields would move
// forward), nor a field with ',', CR or LF, nor more than 255 characters
// before its line end: such a line gives an empty result and the reason in
// error.
std::string install_list_line(const std::string& entry, const std::string& destination,
                              const std::string& md5, const std::string& permission,
                              const std::string& products, std::string& error);
