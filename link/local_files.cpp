#include "local_files.h"

#include "platform/clock.h"
#include "platform/file_info.h"

namespace {

// A folder is not a file: it has no size or time of its own to upload or show.
bool is_folder(const char* name) {
    return platform::file_attributes(name).directory;
}

}  // namespace

std::int32_t get_local_file_size(const char* name) {
    if (is_folder(name)) return -1;
    const std::int64_t size = platform::file_size(name);
    if (size < 0) return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
}

std::uint64_t get_local_file_time(const char* name) {
    if (is_folder(name)) return 0;
    return platform::file_last_write_time(name);
}

std::uint64_t get_current_file_time() {
    return platform::current_file_time();
}
