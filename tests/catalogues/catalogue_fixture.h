#pragma once
// Catalogue tests run in a private temporary folder (the catalogue files live
// in the current directory); like every test, they start with all catalogues
// empty.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "work_folder_test.h"

class CatalogueFolderTest : public WorkFolderTest {
  public:
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};

// While it lives, no file of the process may grow beyond limit bytes, as on a
// full disk: a write past the limit fails (the signal it would raise is
// ignored).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

// Counts the openings of one file from its creation on, as the system sees
// them: how often a window reads its catalogue file. The closings are watched
// too, since the system merges events that follow each other unread only when
// they are alike.
class FileOpenCounter {
  public:
    explicit FileOpenCounter(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK)),
          watch_(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE)) {}
    ~FileOpenCounter() { close(fd_); }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // The openings since the last call.
    int openings() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_OPEN) != 0) ++count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

  private:
    int fd_;
    int watch_;
};
