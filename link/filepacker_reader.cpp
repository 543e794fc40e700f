/*
 * Reads one entry of the scrambled package as if it were a file of its own. open scans the package
 * from its start, name by name, skipping each entry's data by its size, and records where the
 * wanted entry's data starts and how long it is. read, get_char and read_line then work on
 * read_position_ relative to that start and seek before every read. Every byte is unscrambled by
 * its absolute file offset, so any position decodes without reading what came before it.
 */
#include "filepacker_reader.h"

#include <limits>
#include <utility>

#include "platform/settings.h"

namespace {
constexpr int cr = 13;
constexpr int lf = 10;
}  // namespace

std::string package_key() {
    return platform::package_key();
}

filepacker_reader_class::filepacker_reader_class(std::string key)
    : key_(std::move(key)), key_length_(static_cast<std::uint32_t>(key_.size())) {}

filepacker_reader_class::~filepacker_reader_class() {
    close();
}

void filepacker_reader_class::scramble(const std::string& key, std::uint32_t key_length,
                                       std::uint8_t* bytes, std::uint32_t count,
                                       std::uint64_t offset) {
    if (key_length == 0) return;
    // The key index starts at offset mod key length, so a read begun mid-file lines up with the
    // writer. Example: with key length 5 and offset 12, k starts at 2; byte 12 is XORed with 12
    // and key[2], and byte 13 with 13 and key[3].
    std::uint32_t k = static_cast<std::uint32_t>(offset % key_length);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes[i] ^= static_cast<std::uint8_t>(offset & 0xFF) ^ static_cast<std::uint8_t>(key[k]);
        ++offset;
        if (++k == key_length) k = 0;
    }
}

std::uint32_t filepacker_reader_class::read_unscrambled(std::FILE* stream, const std::string& key,
                                                        std::uint32_t key_length, void* buffer,
                                                        std::uint32_t count) {
    // The offset is taken before fread because each byte's scramble depends on where it lies in
    // the file; a failed ftell reads nothing.
    const long position = std::ftell(stream);
    if (position < 0) return 0;
    const auto got = static_cast<std::uint32_t>(std::fread(buffer, 1, count, stream));
    scramble(key, key_length, static_cast<std::uint8_t*>(buffer), got,
             static_cast<std::uint64_t>(position));
    return got;
}

std::uint32_t filepacker_reader_class::read_raw(void* buffer, std::uint32_t count) {
    return read_unscrambled(package_stream_.get(), key_, key_length_, buffer, count);
}

// A name only counts when its 0 byte follows: bytes that run into the end of
// the file are the torn rest of a package, not an entry.
std::string filepacker_reader_class::read_entry_name() {
    std::string name;
    std::uint8_t byte = 0;
    while (read_raw(&byte, 1) == 1) {
        if (byte == 0) return name;
        name += static_cast<char>(byte);
    }
    return {};
}

std::uint32_t filepacker_reader_class::read_u32() {
    std::uint8_t bytes[4];
    // A truncated field reads as 0, so find_entry skips nothing and open gives an empty entry.
    if (read_raw(bytes, 4) != 4) return 0;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool filepacker_reader_class::find_entry(const std::string& name) {
    if (std::fseek(package_stream_.get(), 0, SEEK_SET) != 0) return false;
    for (;;) {
        const std::string found = read_entry_name();
        // An empty name comes from a 0 byte where a name should start, from a name torn off by the
        // end of the file, or from the end itself; each of these ends the search.
        if (found.empty()) return false;
        if (found == name) return true;
        // Moving past the end succeeds; the next name then reads empty.
        if (std::fseek(package_stream_.get(), static_cast<long>(read_u32()), SEEK_CUR) != 0)
            return false;
    }
}

bool filepacker_reader_class::open(const std::string& package_path, const std::string& entry_name) {
    // A stream that is already open is reused and searched again from its start; the read state is
    // reset below in either case.
    if (package_stream_ == nullptr) {
        package_stream_.reset(std::fopen(package_path.c_str(), "rb"));
        if (package_stream_ == nullptr) return false;
        entry_start_ = 0;
        entry_size_ = 0;
    }
    if (!find_entry(entry_name)) {
        close();
        return false;
    }
    const std::uint32_t size = read_u32();
    const long start = std::ftell(package_stream_.get());
    // The start must fit the 32-bit entry_start_, so larger offsets are refused.
    if (start < 0 ||
        static_cast<unsigned long>(start) > std::numeric_limits<std::uint32_t>::max()) {
        close();
        return false;
    }
    entry_size_ = size;
    entry_start_ = static_cast<std::uint32_t>(start);
    read_position_ = 0;
    end_reached_ = false;
    read_error_ = false;
    return true;
}

bool filepacker_reader_class::open_text(const std::string& package_path,
                                        const std::string& entry_name) {
    text_mode_ = true;
    return open(package_path, entry_name);
}

bool filepacker_reader_class::open_binary(const std::string& package_path,
                                          const std::string& entry_name) {
    text_mode_ = false;
    return open(package_path, entry_name);
}

bool filepacker_reader_class::is_open() const {
    return package_stream_ != nullptr;
}

std::uint32_t filepacker_reader_class::size() const {
    return is_open() ? entry_size_ : 0;
}

std::uint32_t filepacker_reader_class::remaining() const {
    return entry_size_ - read_position_;
}

bool filepacker_reader_class::seek(std::uint32_t position) {
    if (!is_open() || position > entry_size_) return false;
    read_position_ = position;
    return true;
}

std::uint32_t filepacker_reader_class::read(void* buffer, std::uint32_t count) {
    if (!is_open()) return 0;
    // Summed in 64 bits: an absurd entry size must not wrap back into the file.
    const std::uint64_t at = std::uint64_t{entry_start_} + read_position_;
    if (std::fseek(package_stream_.get(), static_cast<long>(at), SEEK_SET) != 0) return 0;
    std::uint32_t got = 0;
    // A request past the entry's end is cut to what remains and marks the end, so a read never
    // runs into the next entry's name.
    if (count > remaining()) {
        got = read_raw(buffer, remaining());
        end_reached_ = true;
    } else {
        got = read_raw(buffer, count);
        if (std::feof(package_stream_.get())) end_reached_ = true;
    }
    if (std::ferror(package_stream_.get())) read_error_ = true;
    read_position_ += got;
    return got;
}

int filepacker_reader_class::get_char() {
    if (remaining() == 0) {
        end_reached_ = true;
        return -1;
    }
    std::uint8_t byte = 0;
    // read can return the byte and still leave the stream's error flag set; that is treated as a
    // failure too.
    if (read(&byte, 1) != 1 || read_error_) {
        read_error_ = true;
        return -1;
    }
    return byte;
}

void filepacker_reader_class::unget_char() {
    // Steps back only in position; the next get_char fetches the byte from the file again.
    if (read_position_ != 0) --read_position_;
}

char* filepacker_reader_class::read_line(char* buffer, int buffer_size) {
    if (!is_open() || buffer_size < 1) return nullptr;
    if (remaining() == 0) {
        end_reached_ = true;
        return nullptr;
    }
    const auto limit = static_cast<std::uint32_t>(buffer_size - 1);
    std::uint32_t stored = 0;
    for (;;) {
        if (stored == limit || remaining() == 0) break;
        int c = get_char();
        if (c < 0) return nullptr;
        // Example: the bytes 'a', CR, 'b' give "a\n" and leave 'b' for the next call; CR followed
        // by LF gives a single LF.
        if (text_mode_ && c == cr) {
            // A CR that ends the entry is stored as LF without looking further.
            if (remaining() == 0) break;
            const int next = get_char();
            if (next < 0) return nullptr;
            if (next != lf) unget_char();
            c = lf;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == lf) break;
    }
    buffer[stored] = '\0';
    return buffer;
}

bool filepacker_reader_class::eof() const {
    return !is_open() || end_reached_;
}

void filepacker_reader_class::close() {
    package_stream_.reset();
}

std::int64_t get_package_file_size(const std::string& package_path, const std::string& key,
                                   const std::string& entry_name) {
    filepacker_reader_class reader(key);
    if (!reader.open_binary(package_path, entry_name)) return -1;
    return reader.size();
}
