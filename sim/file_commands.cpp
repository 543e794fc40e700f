/*
 * Answers the file commands from the RootFolder. answer_file_command picks a helper by the verb's
 * prefix, and each helper parses its own arguments and returns the reply text. Reads answer with a
 * value, or "-1", followed by '#'; catfile answers empty text plus '#' when the file cannot be
 * read. The writing commands answer "1" or "0" with no '#'. Both refuse any resulting size above
 * options.max_upload_bytes.
 */
#include "file_commands.h"

#include <cstdint>

#include "sim/command_escapes.h"
#include "sim/command_words.h"

namespace sim {
namespace {

std::string md5_answer(const RootFolder& files, const std::string& args) {
    std::string path = args;
    // Everything from the last comma on is dropped, so "a/b.bin,5" asks for a/b.bin; without a
    // comma the whole argument is the path.
    const std::size_t comma = path.rfind(',');
    if (comma != std::string::npos) path.resize(comma);
    const auto sum = files.md5(path);
    return (sum ? *sum : std::string("-1")) + "#";
}

std::string size_answer(const RootFolder& files, const std::string& path) {
    const auto size = files.size(path);
    return (size ? std::to_string(*size) : std::string("-1")) + "#";
}

std::string truncate_answer(RootFolder& files, const ControllerOptions& options,
                            const std::string& args) {
    const std::size_t comma = args.find(',');
    // Without a comma, substr(0, npos) takes the whole text, but ok still fails on the comma test.
    const auto size = whole_number(args.substr(0, comma));
    const bool ok = comma != std::string::npos && size &&
                    static_cast<std::size_t>(*size) <= options.max_upload_bytes &&
                    files.truncate(args.substr(comma + 1), *size);
    return ok ? "1" : "0";
}

// verb: "downlem" + 0 (first chunk: the file starts anew) or 1 (append) + ","
// + path + "," + escaped chunk; the escaped chunk holds no ','.
std::string chunk_answer(RootFolder& files, const ControllerOptions& options,
                         const std::string& verb) {
    const std::size_t last = verb.rfind(',');
    // verb[7] is the mode digit and verb[8] its comma. last > 8 needs a later comma, so the path
    // is verb[9..last) and may be empty. For "downlem1,/a.txt,xyz" the path is "/a.txt" and the
    // escaped chunk is "xyz".
    const bool shaped = verb.size() > 8 && (verb[7] == '0' || verb[7] == '1') && verb[8] == ',' &&
                        last != std::string::npos && last > 8;
    if (!shaped) return "0";
    const std::string path = verb.substr(9, last - 9);
    const auto chunk = unescape_command_text(verb.substr(last + 1));
    // When appending, the existing size counts toward the limit (0 for a missing file), so the
    // limit holds for the whole file and not just this chunk.
    const std::int64_t before = verb[7] == '0' ? 0 : files.size(path).value_or(0);
    bool ok = chunk && static_cast<std::size_t>(before) + chunk->size() <= options.max_upload_bytes;
    // The size check runs before any write, so a refused chunk leaves the file as it was.
    if (ok) ok = verb[7] == '0' ? files.write(path, *chunk) : files.append(path, *chunk);
    return ok ? "1" : "0";
}

}  // namespace

std::optional<std::string> answer_file_command(RootFolder& files, const ControllerOptions& options,
                                               const std::string& verb) {
    // Each prefix includes its digit or comma, so each substr offset equals the prefix length;
    // "truncfile" and "testfile0" are both 9 characters.
    if (starts_with(verb, "mdfile0,")) return md5_answer(files, verb.substr(8));
    if (starts_with(verb, "catfile0,")) return files.read(verb.substr(9)).value_or("") + "#";
    if (starts_with(verb, "testfile0")) return size_answer(files, verb.substr(9));
    if (starts_with(verb, "truncfile")) return truncate_answer(files, options, verb.substr(9));
    // The whole verb is passed on because chunk_answer reads the mode digit at index 7.
    if (starts_with(verb, "downlem")) return chunk_answer(files, options, verb);
    return std::nullopt;
}

}  // namespace sim
