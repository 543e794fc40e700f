#pragma once
// Writing a data file so that a crash or a full disk never leaves a torn one:
// the new content goes to a temporary file in the same folder, which then
// replaces the old file in one rename.

#include <functional>
#include <iosfwd>
#include <string>

// Calls write with a binary stream and puts its output in place of path.
// False (and the old file untouched) when the temporary file cannot be made,
// write returns false, a write fails or the rename fails.
bool save_file_replacing(const std::string& path, const std::function<bool(std::ostream&)>& write);
