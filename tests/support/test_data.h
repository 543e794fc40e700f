#pragma once
// Where the tests' sample files live (tests/data), set by CTest.

#include <cstdlib>
#include <string>

inline std::string test_data_path(const std::string& name) {
    const char* root = std::getenv("ZANTER_TEST_DATA");
    return std::string(root != nullptr ? root : "tests/data") + "/" + name;
}
