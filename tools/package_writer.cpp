/*
 * Serialises package entries into one byte string. Each entry is stored as its name, a 0 byte, the
 * data length as four little-endian bytes, then the data. The whole string is then scrambled with
 * the key through filepacker_reader_class::scramble from offset 0. write_package stores that
 * result through QSaveFile, while install_list_line checks and formats one line of filelist.txt,
 * with md5_hex supplying its checksum field.
 */
#include "package_writer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <limits>

#include "link/filepacker_reader.h"

namespace {

// Upper bound of 4294967295 bytes for the whole package, so every length fits the 32-bit size
// field and the size handed to scramble.
constexpr std::uint64_t max_package_size = std::numeric_limits<std::uint32_t>::max();
// The install list is read in lines of at most this many characters; a longer
// line would come back in pieces, each taken as a record of its own.
constexpr std::size_t max_install_list_line = 255;

// Little-endian: 0x01020304 is appended as the bytes 04 03 02 01.
void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Any of these characters would split a field or a line of the install list.
bool has_list_separator(const std::string& field) {
    return field.find_first_of(",\r\n") != std::string::npos;
}

}  // namespace

void scramble_package_bytes(std::string& bytes, const std::string& key) {
    filepacker_reader_class::scramble(key, static_cast<std::uint32_t>(key.size()),
                                      reinterpret_cast<std::uint8_t*>(bytes.data()),
                                      static_cast<std::uint32_t>(bytes.size()), 0);
}

std::string build_package(const std::vector<package_entry>& entries, const std::string& key,
                          std::string& error) {
    // Cleared first, so callers can tell a valid empty package (no entries) from a failure by
    // error alone.
    error.clear();
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        if (entry.name.empty() || entry.name.find('\0') != std::string::npos) {
            error = "entry name \"" + entry.name + "\" is empty or holds a 0 byte";
            return {};
        }
        // Each entry costs its name, the 0 byte, four length bytes and the data: name "a" with 3
        // data bytes adds 9.
        total += entry.name.size() + 1 + 4 + std::uint64_t{entry.data.size()};
    }
    if (total > max_package_size) {
        error = "a package must stay below 4 GiB";
        return {};
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    for (const auto& entry : entries) {
        out += entry.name;
        out += '\0';
        append_u32(out, static_cast<std::uint32_t>(entry.data.size()));
        out += entry.data;
    }
    scramble_package_bytes(out, key);
    return out;
}

bool write_package(const std::string& path, const std::vector<package_entry>& entries,
                   const std::string& key, std::string& error) {
    const std::string bytes = build_package(entries, key, error);
    // An empty result is a valid package when there are no entries, so error decides.
    if (!error.empty()) return false;
    QSaveFile file(QString::fromStdString(path));
    // QSaveFile writes to a temporary file that commit puts in place; a failed open, short write
    // or commit leaves path as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        error = "cannot write " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

std::string md5_hex(const std::string& data) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
        QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

std::string install_list_line(const std::string& entry, const std::string& destination,
                              const std::string& md5, const std::string& permission,
                              const std::string& products, std::string& error) {
    error.clear();
    if (entry.empty() || destination.empty()) {
        error = "an install list line needs an entry and a destination";
        return {};
    }
    for (const std::string* field : {&entry, &destination, &md5, &permission, &products}) {
        if (has_list_separator(*field)) {
            error = "\"" + *field + "\" holds ',', CR or LF";
            return {};
        }
    }
    // Empty trailing fields are dropped below. An empty permission before products, or an empty
    // md5 before a permission, would shift the later field one place left.
    if ((permission.empty() && !products.empty()) || (md5.empty() && !permission.empty())) {
        error = "line of " + entry + ": a field cannot stay empty before a later one";
        return {};
    }
    std::string line = entry + "," + destination;
    for (const std::string* field : {&md5, &permission, &products}) {
        if (!field->empty()) line += "," + *field;
    }
    // The 255-character limit counts the line without the CR LF added after it.
    if (line.size() > max_install_list_line) {
        error = "line of " + entry + " is longer than 255 characters";
        return {};
    }
    return line + "\r\n";
}
