/*
 * Chooses the files to send by asking the controller for each file's md5 over the open link and
 * comparing the start of the reply with the md5 from the list. There are two ways to ask: the
 * ":mdfile0" command, or md5sum run through ":system0" into a temporary file whose contents
 * ":catfile0" then returns. select_files_to_install picks the way from the version and
 * shell_query, then passes the changed files on to the product filter. Each md5 time-out grows
 * with the file's size.
 */
#include "file_selection.h"

#include <cstdint>
#include <cstdlib>

#include "link/Comutil.h"
#include "text/text_helpers.h"
#include "update/firmware_version.h"

namespace {

// The controller needs about 1 ms more per 1350 bytes to sum a file.
constexpr std::int64_t bytes_per_extra_ms = 1350;
constexpr std::size_t md5_length = 32;
constexpr char temporary_md5_file[] = "___temporary.md5";
constexpr firmware_version first_with_md5_command{2, 9, 16};

// The write result is ignored; a reply that does not arrive within timeout_ms leaves the returned
// text empty.
std::string ask(const std::string& command, std::uint32_t timeout_ms) {
    send_text(command.c_str(), command_timeout_ms);
    char reply[reply_max_bytes + 1];
    read_reply(reply, '#', reply_max_bytes, timeout_ms);
    return reply;
}

std::uint32_t md5_timeout_ms(const install_files& file) {
    // Example: a 135000-byte file gets command_timeout_ms plus 100 ms. Integer division means a
    // file under 1350 bytes, or size -1, adds nothing.
    return static_cast<std::uint32_t>(command_timeout_ms + file.size / bytes_per_extra_ms);
}

bool reply_holds_md5(const std::string& reply, const std::string& md5) {
    // substr keeps a shorter reply whole, so an empty or truncated reply can never equal a
    // 32-character md5, and the file counts as changed.
    return reply.substr(0, md5_length) == md5;
}

bool differs_by_md5_command(const install_files& file) {
    return !reply_holds_md5(ask(":mdfile0," + file.destination + ",-1#", md5_timeout_ms(file)),
                            file.md5);
}

bool differs_by_shell_md5sum(const install_files& file) {
    const std::string status =
        ask(":system0md5sum " + file.destination + " > " + temporary_md5_file + "#",
            md5_timeout_ms(file));
    // A nonzero exit status marks the file as changed without reading the temporary file. A status
    // reply with no digits parses as 0 and so goes on to the read.
    if (std::strtol(status.c_str(), nullptr, 10) != 0) return true;
    return !reply_holds_md5(
        ask(std::string(":catfile0,") + temporary_md5_file + "#", command_timeout_ms), file.md5);
}

bool product_admits(const std::string& products, const std::string& product_tag) {
    if (products.empty()) return true;
    // A leading '-' turns the list into exclusions. Example: "-A;B" with tag "B" matches and gives
    // false; "A;B" with tag "C" finds no match and gives false too.
    const bool excluding = products[0] == '-';
    const auto items =
        split_fields(excluding ? products.substr(1) : products, ';', false, true, false);
    for (const auto& item : items) {
        // Items are trimmed, so spaces around a ';' do not stop a match.
        if (trim(item) == product_tag) return !excluding;
    }
    return excluding;
}

}  // namespace

std::vector<install_files> select_files_to_install(const std::string& installed_version_text,
                                                   const std::string& product_tag,
                                                   std::vector<install_files> list,
                                                   bool shell_query) {
    const firmware_version installed = parse_firmware_version(installed_version_text.c_str());
    // Without shell_query, versions below 2.9.16 get no query at all.
    const bool md5_command = !shell_query && installed >= first_with_md5_command;
    std::vector<install_files> changed;
    for (auto& file : list) {
        // A file with no md5 is chosen without asking the controller. Otherwise the shell query,
        // the md5 command or, when neither applies, true decides.
        const bool send = file.md5.empty() || (shell_query   ? differs_by_shell_md5sum(file)
                                               : md5_command ? differs_by_md5_command(file)
                                                             : true);
        // list was taken by value, so moving its records out does not affect the caller.
        if (send) changed.push_back(std::move(file));
    }
    // The product filter runs last, so the controller is still asked about files the filter then
    // drops.
    return keep_files_for_product(changed, product_tag);
}

std::vector<install_files> keep_files_for_product(const std::vector<install_files>& list,
                                                  const std::string& product_tag) {
    std::vector<install_files> kept;
    for (const auto& file : list) {
        if (product_admits(file.products, product_tag)) kept.push_back(file);
    }
    return kept;
}
