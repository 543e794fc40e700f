#pragma once
// A C stream that is closed on every way out of the code holding it.

#include <cstdio>
#include <memory>

namespace platform {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Closes the stream now; false when buffered data could not be written.
inline bool close_file(file_handle& file) {
    return std::fclose(file.release()) == 0;
}

}  // namespace platform
