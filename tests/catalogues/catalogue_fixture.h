#pragma once
// Catalogue tests run in a private temporary folder (the catalogue files live
// in the current directory); like every test, they start with all catalogues
// empty.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "work_folder_test.h"

class CatalogueFolderTest : public WorkFolderTest {
  protected:
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};
