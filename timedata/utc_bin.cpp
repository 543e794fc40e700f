/*
 * Reads a binary UTC data file into a new, loaded TIME_conv. The file holds a tag, the date of the
 * last observation, a count followed by that many 24-byte leap-second spans, a count followed by
 * that many 8-byte DeltaT rows, and three doubles for the extrapolation. field_reader reads every
 * number little-endian, byte by byte. A short read, an impossible count, a non-finite value or a
 * table that does not rise strictly returns nullptr. The converter is built only after every check
 * has passed.
 */
#include "utc_bin.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/file_handle.h"

namespace {

// A span is a four-byte year, two two-byte date fields, an eight-byte tai_utc and two four-byte
// floats; a row is two floats.
constexpr std::uint64_t span_record_size = 24;
constexpr std::uint64_t row_record_size = 8;

// Reads little-endian fields; every read takes exactly the field's size.
class field_reader {
  public:
    explicit field_reader(std::FILE* file) : file_(file) {}

    bool bytes(void* out, std::size_t size) { return std::fread(out, 1, size, file_) == size; }
    template <typename Unsigned>
    bool unsigned_value(Unsigned& out) {
        unsigned char raw[sizeof(Unsigned)];
        if (!bytes(raw, sizeof raw)) return false;
        Unsigned value = 0;
        // The last byte is the most significant, so the bytes 01 02 give 0x0201 as a u16.
        for (std::size_t i = sizeof raw; i-- > 0;)
            value = static_cast<Unsigned>((value << 8) | raw[i]);
        out = value;
        return true;
    }
    bool u16(std::uint16_t& out) { return unsigned_value(out); }
    bool u32(std::uint32_t& out) { return unsigned_value(out); }
    bool i32(std::int32_t& out) {
        std::uint32_t raw = 0;
        if (!u32(raw)) return false;
        // bit_cast copies the bits unchanged, so two's-complement integers and IEEE floats need no
        // further conversion.
        out = std::bit_cast<std::int32_t>(raw);
        return true;
    }
    bool f32(float& out) {
        std::uint32_t raw = 0;
        if (!u32(raw)) return false;
        out = std::bit_cast<float>(raw);
        return true;
    }
    bool f64(double& out) {
        std::uint64_t raw = 0;
        if (!unsigned_value(raw)) return false;
        out = std::bit_cast<double>(raw);
        return true;
    }

    // Bytes left after the read position, or -1 when the file cannot tell
    // (not a regular file).
    long long remaining() {
        const long here = std::ftell(file_);
        // The read position is restored afterwards, so reading carries on where it was.
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
        const long end = std::ftell(file_);
        if (end < 0 || std::fseek(file_, here, SEEK_SET) != 0) return -1;
        return static_cast<long long>(end) - here;
    }

  private:
    std::FILE* file_;
};

// Room for count records of record_size bytes each. A count that the rest of
// the file cannot hold is refused before anything is reserved, so a corrupt
// count never asks for gigabytes.
template <typename Record>
bool reserve_records(field_reader& reader, std::vector<Record>& records, std::uint32_t count,
                     std::uint64_t record_size) {
    const long long remaining = reader.remaining();
    // The product is taken in 64 bits, so even 0xFFFFFFFF records of 24 bytes cannot overflow.
    // When the size is unknown, only a failed reservation refuses a huge count.
    if (remaining >= 0 &&
        static_cast<std::uint64_t>(count) * record_size > static_cast<std::uint64_t>(remaining)) {
        return false;
    }
    try {
        records.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool read_span(field_reader& reader, TUTCspan& span) {
    return reader.i32(span.year) && reader.u16(span.month) && reader.u16(span.day) &&
           reader.f64(span.tai_utc) && reader.f32(span.mjd0) && reader.f32(span.rate);
}

bool read_row(field_reader& reader, TDELTATspan& row) {
    return reader.f32(row.year) && reader.f32(row.delta_t);
}

// The conversions search both tables by date and divide by the steps between
// rows: each must rise strictly and hold numbers only.
bool spans_usable(const std::vector<TUTCspan>& spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const TUTCspan& s = spans[i];
        if (!std::isfinite(s.tai_utc) || !std::isfinite(s.mjd0) || !std::isfinite(s.rate)) {
            return false;
        }
        if (i > 0) {
            const TUTCspan& p = spans[i - 1];
            // Because the test is >= 0, equal start dates are refused as well as descending ones.
            if (compare_dates(p.year, p.month, p.day, s.year, s.month, s.day) >= 0) return false;
        }
    }
    return true;
}

bool rows_usable(const std::vector<TDELTATspan>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!std::isfinite(rows[i].year) || !std::isfinite(rows[i].delta_t)) return false;
        if (i > 0 && !(rows[i - 1].year < rows[i].year)) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TIME_conv> load_utc_bin(const char* path) {
    const platform::file_handle file(std::fopen(path, "rb"));
    if (!file) return nullptr;
    field_reader reader(file.get());

    // The tag is compared without the last byte of utc_bin_tag.
    char tag[sizeof utc_bin_tag - 1];
    if (!reader.bytes(tag, sizeof tag) || std::memcmp(tag, utc_bin_tag, sizeof tag) != 0) {
        return nullptr;
    }
    TIME_date last_observation;
    if (!reader.i32(last_observation.year) || !reader.u16(last_observation.month) ||
        !reader.u16(last_observation.day)) {
        return nullptr;
    }

    std::uint32_t span_count = 0;
    // At least one span is required, because utc_to_tt reads utc_spans.front() once the object is
    // loaded.
    if (!reader.u32(span_count) || span_count == 0) return nullptr;
    std::vector<TUTCspan> spans;
    if (!reserve_records(reader, spans, span_count, span_record_size)) return nullptr;
    for (std::uint32_t i = 0; i < span_count; ++i) {
        TUTCspan span;
        if (!read_span(reader, span)) return nullptr;
        spans.push_back(span);
    }
    if (!spans_usable(spans)) return nullptr;

    std::uint32_t row_count = 0;
    // Once loaded, delta_t reads the first and last rows without checking the size of the table.
    if (!reader.u32(row_count) || row_count < utc_bin_minimum_rows) return nullptr;
    std::vector<TDELTATspan> rows;
    if (!reserve_records(reader, rows, row_count, row_record_size)) return nullptr;
    for (std::uint32_t i = 0; i < row_count; ++i) {
        TDELTATspan row;
        if (!read_row(reader, row)) return nullptr;
        rows.push_back(row);
    }
    if (!rows_usable(rows)) return nullptr;

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    // Any bytes after the three coefficients are not read.
    if (!reader.f64(a) || !reader.f64(b) || !reader.f64(c)) return nullptr;
    // The extrapolation after the table must give a number for every year.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return nullptr;

    auto conv = std::make_unique<TIME_conv>();
    conv->utc_spans = std::move(spans);
    conv->deltat_table = std::move(rows);
    // With -1, the first DeltaT lookup bisects the whole table. The reform date comes from the
    // TIME_conv constructor.
    conv->search_index = -1;
    conv->last_observation = last_observation;
    conv->deltat_a = a;
    conv->deltat_b = b;
    conv->deltat_c = c;
    conv->loaded = true;
    return conv;
}
