/*
 * Keeps the comet and asteroid tables in memory and moves them to and from their binary files.
 * Saving sorts the live table by its comparator, then writes the tag, the count and the records
 * through save_file_replacing. Reading checks the tag and count, reserves room only for what the
 * remaining bytes can hold, reads records until the count or the first fault, and sorts them. The
 * ReadEnd result tells load_table whether to keep the old table, empty it or take the new records,
 * and tells read_file whether the read was whole. Values go out byte by byte, lowest first, so the
 * files do not depend on the host's byte order.
 */
#include "orbit_catalogue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>

#include "catalogues/safe_save.h"
#include "platform/program_state.h"

std::vector<ORBIT_element> comet_table;
std::vector<ORBIT_element> asteroid_table;
const platform::StartValues start_values(comet_table, asteroid_table);

namespace {

// Both tags are exactly this long; read_table reads this many bytes and compares them whole with
// the tag.
constexpr std::size_t tag_size = 11;
constexpr std::string_view comet_tag = "COMETTABLE1";
constexpr std::string_view asteroid_tag = "ASTERTABLE1";
// The shortest record: two empty strings with their NULs and the fixed part.
constexpr std::size_t smallest_record_size = 1 + 1 + 85;
// An unnumbered asteroid sorts after every numbered one.
constexpr std::int32_t unnumbered_sort_number = 0x3FFFFFFF;

// Writes the low size bytes of value, least significant first: 0x01020304 with size 4 gives 04 03
// 02 01.
void put_bytes(std::ostream& out, std::uint64_t value, int size) {
    char bytes[8];
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.write(bytes, size);
}

void put_double(std::ostream& out, double value) {
    put_bytes(out, std::bit_cast<std::uint64_t>(value), 8);
}

void put_float(std::ostream& out, float value) {
    put_bytes(out, std::bit_cast<std::uint32_t>(value), 4);
}

// At most field_size - 1 characters, then a NUL, so a field filled to its end without a NUL still
// ends up terminated: a 16-byte designation holding 16 characters writes 15 and the NUL.
void put_string(std::ostream& out, const char* text, std::size_t field_size) {
    const std::size_t length = strnlen(text, field_size - 1);
    out.write(text, static_cast<std::streamsize>(length));
    out.put('\0');
}

bool get_bytes(std::istream& in, std::uint64_t& value, int size) {
    unsigned char bytes[8];
    if (!in.read(reinterpret_cast<char*>(bytes), size)) return false;
    value = 0;
    // Rebuilt from the last byte down, so the first byte read ends up lowest, which undoes
    // put_bytes.
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return true;
}

bool get_double(std::istream& in, double& value) {
    std::uint64_t raw = 0;
    if (!get_bytes(in, raw, 8)) return false;
    value = std::bit_cast<double>(raw);
    return true;
}

bool get_float(std::istream& in, float& value) {
    std::uint64_t raw = 0;
    if (!get_bytes(in, raw, 4)) return false;
    value = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    return true;
}

bool read_record(ORBIT_element& r, std::istream& in) {
    if (!read_cstring(r.name, in) || !read_cstring(r.designation, in)) return false;
    std::uint64_t flags = 0;
    std::uint64_t number = 0;
    if (!get_bytes(in, flags, 1) || !get_bytes(in, number, 4)) return false;
    // Bit 0 of the flags byte is flag and the upper seven bits are kind: 0x03 gives flag true and
    // kind 1.
    r.flag = (flags & 1) != 0;
    r.kind = static_cast<std::uint32_t>(flags >> 1);
    // The four bytes are taken as unsigned and then as signed, so FF FF FF FF reads back as -1.
    r.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    // The fixed part must keep the order of write_orbit_records: 1 + 4 + 9 doubles of 8 + 2 floats
    // of 4 = 85 bytes, as in smallest_record_size.
    return get_double(in, r.perihelion_argument) && get_double(in, r.ascending_node) &&
           get_double(in, r.inclination) && get_double(in, r.semi_major_axis) &&
           get_double(in, r.eccentricity) && get_double(in, r.mean_anomaly) &&
           get_double(in, r.epoch) && get_float(in, r.magnitude_h) &&
           get_float(in, r.magnitude_g) && get_double(in, r.osculation_epoch) &&
           get_double(in, r.spare);
}

// Texts up to their NUL (or the end of the field), ASCII letters folded to
// upper case, as unsigned bytes.
template <std::size_t N>
int compare_folded(const char (&a)[N], const char (&b)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : int{u};
        };
        const int ca = fold(a[i]);
        const int cb = fold(b[i]);
        // Differences come from the folded bytes: 'b' against 'C' gives 66 - 67 = -1, and a byte
        // such as 0xE9 sorts after every ASCII letter.
        if (ca != cb) return ca - cb;
        // The characters are equal here, so a zero means both texts ended together.
        if (ca == 0) return 0;
    }
    return 0;
}

// A table already in order keeps its order: records that compare equal stay
// where they are, so that reading back a file just saved gives the very table
// that was saved, row for row.
template <typename Compare>
void sort_table(std::vector<ORBIT_element>& table, Compare compare) {
    const auto less = [&](const ORBIT_element& a, const ORBIT_element& b) {
        return compare(a, b) < 0;
    };
    // std::sort is not stable, so it runs only when the table is out of order; a sorted table
    // keeps equal records where they are.
    if (!std::is_sorted(table.begin(), table.end(), less)) {
        std::sort(table.begin(), table.end(), less);
    }
}

template <typename Compare>
bool save_table(std::vector<ORBIT_element>& table, std::string_view tag, const char* path,
                const char* default_path, Compare compare) {
    // The live table is sorted in place, so its rows in memory follow the file's order after the
    // save.
    sort_table(table, compare);
    return save_file_replacing(path != nullptr ? path : default_path, [&](std::ostream& out) {
        out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
        put_bytes(out, table.size(), 4);
        write_orbit_records(table, out);
        // The writer reports only whether the stream is still good after the last record.
        return out.good();
    });
}

// Where the reading of a catalogue file stopped.
enum class ReadEnd { not_opened, before_count, after_count, whole };

struct TableRead {
    std::vector<ORBIT_element> records;
    ReadEnd end = ReadEnd::not_opened;
};

// The records of the file read whole, sorted, as far as the file allows.
template <typename Compare>
TableRead read_table(std::string_view tag, const char* path, Compare compare) {
    TableRead read;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves end at not_opened with no records.
    if (!in) return read;
    read.end = ReadEnd::before_count;
    char file_tag[tag_size];
    // A short read and a different tag both stop at before_count.
    if (!in.read(file_tag, tag_size) || std::string_view(file_tag, tag_size) != tag) return read;
    std::uint64_t count = 0;
    if (!get_bytes(in, count, 4)) return read;

    read.end = ReadEnd::after_count;
    // A count the rest of the file cannot hold is a truncated file: room is
    // asked only for the records that the file's size can hold.
    const auto records_start = in.tellg();
    in.seekg(0, std::ios::end);
    const auto file_end = in.tellg();
    in.seekg(records_start);
    // tellg gives -1 when the position cannot be had.
    if (records_start < 0 || file_end < records_start) return read;
    // For example, a count of 1000 with 870 bytes left reserves 870 / 87 = 10 records; the read
    // then falls short of the count and is not whole, and a damaged count never asks for a huge
    // block.
    const std::uint64_t room = std::min<std::uint64_t>(
        count, static_cast<std::uint64_t>(file_end - records_start) / smallest_record_size);
    try {
        read.records.reserve(room);
    } catch (const std::bad_alloc&) {
        // A failed reserve ends at after_count with no records.
        return read;
    }
    // r is reused for every record; a record that fails to read is never pushed.
    ORBIT_element r;
    while (read.records.size() < room && read_record(r, in)) read.records.push_back(r);
    // Whole needs exactly count records; bytes after them are not looked at, and a count of 0 is
    // whole with no records.
    if (read.records.size() == count) read.end = ReadEnd::whole;
    // A partial read is sorted as well, so its records come in table order.
    sort_table(read.records, compare);
    return read;
}

template <typename Compare>
std::int32_t load_table(std::vector<ORBIT_element>& table, std::string_view tag, const char* path,
                        const char* default_path, Compare compare) {
    TableRead read = read_table(tag, path != nullptr ? path : default_path, compare);
    switch (read.end) {
        case ReadEnd::not_opened:
        case ReadEnd::before_count:
            return -1;
        case ReadEnd::after_count:
            // From after_count on, the old table is dropped and its memory freed, so such a failed
            // load leaves it empty.
            table.clear();
            table.shrink_to_fit();
            return -1;
        case ReadEnd::whole:
            break;
    }
    table = std::move(read.records);
    return 0;
}

template <typename Compare>
OrbitFileRead read_file(std::string_view tag, const char* path, Compare compare) {
    TableRead read = read_table(tag, path, compare);
    // Every end other than whole reports false; the records read so far come back either way.
    return {std::move(read.records), read.end == ReadEnd::whole};
}

}  // namespace

void write_orbit_records(std::span<const ORBIT_element> records, std::ostream& out) {
    for (const ORBIT_element& r : records) {
        put_string(out, r.name, sizeof r.name);
        put_string(out, r.designation, sizeof r.designation);
        // kind is shifted up one bit and cut to 8 bits, with flag in bit 0: comet_kind with flag
        // set writes 0x03.
        put_bytes(out, ((r.kind << 1) & 0xFF) | (r.flag ? 1u : 0u), 1);
        // Through uint32, a negative number writes its two's-complement bytes, which read_record
        // turns back into the same value.
        put_bytes(out, static_cast<std::uint32_t>(r.number), 4);
        put_double(out, r.perihelion_argument);
        put_double(out, r.ascending_node);
        put_double(out, r.inclination);
        put_double(out, r.semi_major_axis);
        put_double(out, r.eccentricity);
        put_double(out, r.mean_anomaly);
        put_double(out, r.epoch);
        put_float(out, r.magnitude_h);
        put_float(out, r.magnitude_g);
        put_double(out, r.osculation_epoch);
        put_double(out, r.spare);
    }
}

int read_orbit_records(std::span<ORBIT_element> records, std::istream& in) {
    for (ORBIT_element& r : records) {
        // Records before the faulty one are already filled; those after it are left as they were.
        if (!read_record(r, in)) return 1;
    }
    return 0;
}

bool read_cstring(std::span<char> buffer, std::istream& in) {
    if (buffer.empty()) return false;
    std::size_t length = 0;
    for (;;) {
        const auto c = in.get();
        // End of stream and NUL both end the text, so a string cut off by the end of the file
        // still counts as read.
        if (c == std::istream::traits_type::eof() || c == 0) break;
        // One byte is kept for the NUL: a 16-byte buffer takes 15 characters and fails at the
        // 16th, with the stream left just after it.
        if (length + 1 == buffer.size()) {
            buffer[length] = '\0';
            return false;
        }
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    return true;
}

std::int32_t compare_comets(const ORBIT_element& a, const ORBIT_element& b) {
    const int by_designation = compare_folded(a.designation, b.designation);
    return by_designation != 0 ? by_designation : compare_folded(a.name, b.name);
}

std::int32_t compare_asteroids(const ORBIT_element& a, const ORBIT_element& b) {
    // Unnumbered records take 0x3FFFFFFF, so 1 against 0 compares 1 with 0x3FFFFFFF and gives -1;
    // negative numbers sort before every other one.
    const std::int32_t na = a.number != 0 ? a.number : unnumbered_sort_number;
    const std::int32_t nb = b.number != 0 ? b.number : unnumbered_sort_number;
    // It returns -1 or 1 rather than the difference, which could overflow int32 for numbers of
    // opposite sign.
    if (na != nb) return na < nb ? -1 : 1;
    return compare_folded(a.name, b.name);
}

void trim_blanks(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    // Trailing blanks go first, so that with all-blank text the leading scan stops at the new NUL:
    // "   " becomes "" with first 0.
    text[length] = '\0';
    std::size_t first = 0;
    while (text[first] == ' ') ++first;
    // memmove because source and target overlap, and the +1 moves the NUL too: "  ab  " is cut to
    // length 4, first is 2, and 3 bytes "ab\0" move down.
    std::memmove(text, text + first, length - first + 1);
}

bool save_comets(const char* path) {
    // A null path saves to comet.dat.
    return save_table(comet_table, comet_tag, path, comet_file_name, compare_comets);
}

bool save_asteroids(const char* path) {
    return save_table(asteroid_table, asteroid_tag, path, asteroid_file_name, compare_asteroids);
}

std::int32_t load_comets(const char* path) {
    return load_table(comet_table, comet_tag, path, comet_file_name, compare_comets);
}

std::int32_t load_asteroids(const char* path) {
    return load_table(asteroid_table, asteroid_tag, path, asteroid_file_name, compare_asteroids);
}

OrbitFileRead read_comet_file(const char* path) {
    return read_file(comet_tag, path, compare_comets);
}

OrbitFileRead read_asteroid_file(const char* path) {
    return read_file(asteroid_tag, path, compare_asteroids);
}
