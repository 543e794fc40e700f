#pragma once
// Tokens of a line cut at runs of separator characters, in the manner of the
// package's text entries: separators at the start, at the end and in runs
// produce no empty tokens.

#include <string>
#include <vector>

std::vector<std::string> split_tokens(const std::string& line, const std::string& separators);
