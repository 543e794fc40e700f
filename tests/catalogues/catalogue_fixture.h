#pragma once
// Catalogue tests run in a private temporary folder (the catalogue files live
// in the current directory) with all catalogues empty.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <string>

#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellites_form.h"

class CatalogueFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        comet_table.clear();
        asteroid_table.clear();
        satellites_sort_column = 0;
        satellites_sort_ascending = true;
        clear_satellites();
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    QTemporaryDir folder_;
    QString previous_;
};
