/*
 * Reads the install list from the package through the package's text reader. Each line with at
 * least two fields becomes one record. The optional fields are filled in order, and each record's
 * size is taken from the package entry it names.
 */
#include "install_list.h"

#include <limits>
#include <utility>

#include "link/filepacker_reader.h"
#include "text/text_helpers.h"

namespace {

constexpr int list_line_length = 255;

// An entry too large for the record's size field cannot be sent as listed.
std::int32_t entry_size(const std::string& entry) {
    const std::int64_t size = get_package_file_size(package_file_name, package_key(), entry);
    // A size above the int32 maximum would wrap in the cast, so it becomes -1 instead.
    return size > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(size);
}

}  // namespace

install_files::install_files(std::string entry_name, std::string destination_path)
    : entry(std::move(entry_name)),
      destination(std::move(destination_path)),
      size(entry_size(entry)) {}

std::vector<install_files> read_install_file_list(const char* entry_name, bool* all_present) {
    std::vector<install_files> list;
    filepacker_reader_class reader(package_key());
    reader.open_text(package_file_name, entry_name);
    // all_present is dereferenced without a check, so callers must pass a valid pointer.
    if (!reader.is_open()) {
        *all_present = false;
        return list;
    }
    char line[list_line_length + 1];
    while (reader.read_line(line, sizeof line) != nullptr) {
        const auto tokens = split_tokens(line, ",\r\n");
        // Blank lines and lines with a single field are skipped without clearing all_present.
        if (tokens.size() < 2) continue;
        install_files record(tokens[0], tokens[1]);
        // A record whose size is -1 is still kept in the list; only the flag reports it.
        if (record.size == -1) *all_present = false;
        // The optional fields are trimmed, so spaces around the separators do not end up in the
        // md5, the mode or the tags.
        if (tokens.size() > 2) record.md5 = trim(tokens[2]);
        if (tokens.size() > 3) record.permission = trim(tokens[3]);
        if (tokens.size() > 4) record.products = trim(tokens[4]);
        list.push_back(std::move(record));
    }
    reader.close();
    return list;
}
