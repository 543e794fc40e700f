#pragma once
// Catalogue tests run in a private temporary folder (the catalogue files live
// in the current directory) with all catalogues empty.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "work_folder_test.h"

class CatalogueFolderTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        comet_table.clear();
        asteroid_table.clear();
        satellites_sort_column = 0;
        satellites_sort_ascending = true;
        clear_satellites();
    }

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
