/*
 * Opens input files as binary ifstreams, refusing folders before the open and returning null on
 * any failed open; input_files() yields the installed reader while one is set, else one static
 * local reader.
 */
#include "input_files.h"

#include <fstream>

#include "platform/file_info.h"

namespace platform {
namespace {

class LocalInputFiles final : public InputFiles {
  public:
    std::unique_ptr<std::istream> open(const std::string& path) override {
        if (file_attributes(path).directory) return nullptr;
        auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!file->is_open()) return nullptr;
        return file;
    }
};

LocalInputFiles& local_files() {
    static LocalInputFiles instance;
    return instance;
}

InputFiles* installed = nullptr;

}  // namespace

InputFiles& input_files() {
    return installed != nullptr ? *installed : local_files();
}

void set_input_files(InputFiles* f) {
    installed = f;
}

}  // namespace platform
