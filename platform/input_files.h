#pragma once
// Opening the files the program reads as input: the sources of the catalogues
// and of the UTC data, and the conversion's own text files. Tests install
// files of their own, for instance ones that fail part-way as a file on a
// failing drive or share does.

#include <istream>
#include <memory>
#include <string>

namespace platform {

class InputFiles {
  public:
    virtual ~InputFiles() = default;
    // The file open for reading as bytes; null when it cannot be opened or is
    // a folder (which opens like an empty file on Linux and must never pass
    // for an empty input). A read error while reading sets the stream's badbit.
    virtual std::unique_ptr<std::istream> open(const std::string& path) = 0;
};

InputFiles& input_files();
// Installs f (not owned); nullptr puts the real one back.
void set_input_files(InputFiles* f);

inline std::unique_ptr<std::istream> open_input_file(const std::string& path) {
    return input_files().open(path);
}

}  // namespace platform
