/*
 * Builds each token from non-separator characters; a separator closes a token only when it holds
 * something, so "##ab#c" gives "ab" and "c".
 */
#include "tokens.h"

std::vector<std::string> split_tokens(const std::string& line, const std::string& separators) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : line) {
        if (separators.find(c) == std::string::npos) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            token.clear();
        }
    }
    // The last token ends with the line, not with a separator.
    if (!token.empty()) tokens.push_back(std::move(token));
    return tokens;
}
