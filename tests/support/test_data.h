#pragma once
// Where the tests' sample files live: tests/data of the source tree, or the
// folder named by ZANTER_TEST_DATA.

#include <cstdlib>
#include <string>

inline std::string test_data_path(const std::string& name) {
    const char* root = std::getenv("ZANTER_TEST_DATA");
    return std::string(root != nullptr ? root : ZANTER_SOURCE_TEST_DATA) + "/" + name;
}
