/*
 * Reads the package's firmware version into the globals that the rest of the program shows and
 * compares against, then loads the package's compatibility table from the same package file.
 */
#include "package_version.h"

#include "link/filepacker_reader.h"
#include "platform/program_state.h"
#include "update/upgrade_authorization.h"

firmware_version package_version{1, 0, 0};
std::string package_version_text;
const platform::StartValues start_values(package_version, package_version_text);

namespace {
constexpr int version_line_length = 255;
}  // namespace

void load_package_version() {
    filepacker_reader_class reader(package_key());
    reader.open_text(package_file_name, "updateversion.txt");
    if (reader.is_open()) {
        char line[version_line_length + 1];
        while (reader.read_line(line, sizeof line) != nullptr) {
            package_version = parse_firmware_version(line);
            // Each line read overwrites package_version; the loop stops at the first line whose
            // major is not 0.
            if (package_version.major != 0) break;
        }
        reader.close();
    }
    package_version_text = firmware_version_to_string(package_version);
    load_upgrade_authorization(package_file_name, "updateauth.txt");
}
