#pragma once
// Input files that read as they are on disk up to a given byte and then fail
// with a read error, as a file on a failing drive or share does. Only the one
// path given fails; every other file reads as usual.

#include <cstddef>
#include <string>

#include "platform/input_files.h"

namespace platform::testing {

class FailingInputFiles final : public InputFiles {
  public:
    // Installs itself as the platform's input files until destroyed.
    FailingInputFiles(std::string failing_path, std::size_t readable_bytes);
    ~FailingInputFiles() override;
    FailingInputFiles(const FailingInputFiles&) = delete;
    FailingInputFiles& operator=(const FailingInputFiles&) = delete;

    std::unique_ptr<std::istream> open(const std::string& path) override;

  private:
    std::string failing_path_;
    std::size_t readable_bytes_;
    InputFiles* previous_;
};

}  // namespace platform::testing
