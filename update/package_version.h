#pragma once
// The version of the firmware in the package, read once while the main
// window is created, together with the package's compatibility table.

#include <string>

#include "update/firmware_version.h"

// 1.0.0 until the package is read, and when it holds no version.
extern firmware_version package_version;
// package_version as text; empty until the package is read.
extern std::string package_version_text;

// Reads "updateversion.txt" of the package in the current directory into
// package_version and package_version_text (the first line whose major is
// not 0 wins), then loads the compatibility table "updateauth.txt". A
// missing package or entry is no error: the version stays 1.0.0 and the
// table empty.
void load_package_version();
