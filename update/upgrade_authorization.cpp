/*
 * Loads the package's compatibility table into a global vector and answers whether a package
 * version may go onto a product. Each non-comment line becomes one record: the first token names
 * the product, and each further token becomes a version interval. The check scans every record
 * with the product's name, so duplicate records add their intervals together.
 */
#include "upgrade_authorization.h"

#include <vector>

#include "link/filepacker_reader.h"
#include "platform/program_state.h"
#include "text/text_helpers.h"

std::vector<upgrade_authorization_type> upgrade_authorization_table;
const platform::StartValues start_values(upgrade_authorization_table);

namespace {

// A table line may hold up to this many characters; a longer one continues
// as the next line.
constexpr int max_line_length = 65535;

// Example: "a" gives a to a, "a|b" gives a to b, and "a|" gives a to open_upper_bound.
upgrade_authorization_type::upgrade_authorization_interval parse_interval(
    const std::string& token) {
    const auto bar = token.find('|');
    if (bar == std::string::npos) {
        const firmware_version v = parse_firmware_version(token.c_str());
        return {v, v};
    }
    const std::string after = token.substr(bar + 1);
    return {parse_firmware_version(token.substr(0, bar).c_str()),
            after.empty() ? open_upper_bound : parse_firmware_version(after.c_str())};
}

}  // namespace

bool load_upgrade_authorization(const std::string& package_path, const std::string& entry_name) {
    upgrade_authorization_table.clear();
    filepacker_reader_class reader(package_key());
    reader.open_text(package_path, entry_name);
    if (!reader.is_open()) return false;
    std::vector<char> buffer(max_line_length + 1);
    while (reader.read_line(buffer.data(), max_line_length + 1) != nullptr) {
        const std::string line(buffer.data());
        // Lines starting with '#' are skipped before tokenizing; a line with only separators gives
        // no tokens and is skipped as well.
        if (!line.empty() && line[0] == '#') continue;
        const auto tokens = split_tokens(line, "#\r\n");
        if (tokens.empty()) continue;
        upgrade_authorization_type record{tokens[0], {}};
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            record.intervals.push_back(parse_interval(tokens[i]));
        }
        upgrade_authorization_table.push_back(std::move(record));
    }
    reader.close();
    return true;
}

bool check_upgrade_authorization(const std::string& product_name, const firmware_version& installed,
                                 const firmware_version& package) {
    for (const auto& record : upgrade_authorization_table) {
        if (record.product_name != product_name) continue;
        // A downgrade or reinstall passes as soon as any record names the product, whatever its
        // intervals hold.
        if (package <= installed) return true;
        for (const auto& interval : record.intervals) {
            if (interval.lower_bound <= package && package <= interval.upper_bound) return true;
        }
    }
    return false;
}
