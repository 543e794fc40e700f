#include "file_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "file_time.h"

namespace platform {
namespace {

// stat() of a file we can open for reading, as the program's callers expect
// an unreadable file to count as missing. Non-blocking, so that a named pipe
// in place of a data file cannot stall the window.
bool readable_stat(const std::string& name, struct stat& st) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok;
}

std::uint64_t file_time_of(const struct stat& st) {
    const std::int64_t unix_ms =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const std::uint64_t sub_ms = static_cast<std::uint64_t>(st.st_mtim.tv_nsec % 1000000) / 100;
    return file_time_from_unix_ms(unix_ms) + sub_ms;
}

bool fsync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::int64_t file_size(const std::string& name) {
    struct stat st {};
    if (!readable_stat(name, st)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::uint64_t file_last_write_time(const std::string& name) {
    struct stat st {};
    if (!readable_stat(name, st)) return 0;
    return file_time_of(st);
}

bool file_exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

FileAttributes file_attributes(const std::string& name) {
    FileAttributes attributes;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return attributes;
    attributes.exists = true;
    attributes.directory = S_ISDIR(st.st_mode);
    attributes.read_only = ::access(name.c_str(), W_OK) != 0;
    return attributes;
}

std::string absolute_folder_of(const std::string& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    // Without a current directory (it was removed) the name is all there is.
    if (error) return folder_of(name);
    return absolute.parent_path().string();
}

bool rename_replacing(const std::string& from, const std::string& to) {
    if (!fsync_path(from, O_RDONLY)) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename itself lives in the folder: flush it too.
    fsync_path(folder_of(to), O_RDONLY | O_DIRECTORY);
    return true;
}

bool file_last_write_local_time(const std::string& name, LocalTime& out) {
    struct stat st {};
    if (!readable_stat(name, st)) return false;
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    if (::localtime_r(&seconds, &local) == nullptr) return false;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    return true;
}

}  // namespace platform
