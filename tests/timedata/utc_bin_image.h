/*
 * Builds UTC data file images for tests and writes them to disk. file_parts holds each field of
 * one file, and build() feeds those fields in file order through image, which appends each number
 * least significant byte first. write_image() then stores the finished bytes under a path. The
 * counts are written as set, not taken from the vectors, so a test can declare more or fewer spans
 * or rows than actually follow.
 */
#pragma once
// UTC data file images for tests, built byte by byte, little-endian,
// independently of the program's own reader and writer.

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "timedata/time_conv.h"

class image {
  public:
    image& text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // Appends the low size bytes of value, least significant first: le(0x0102, 2) adds 02, then
    // 01.
    image& le(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
    image& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    image& u16(std::uint16_t v) { return le(v, 2); }
    image& u32(std::uint32_t v) { return le(v, 4); }
    // Floats go out as their exact bit pattern, so NaN and infinity reach the file unchanged.
    image& f32(float v) { return le(std::bit_cast<std::uint32_t>(v), 4); }
    image& f64(double v) { return le(std::bit_cast<std::uint64_t>(v), 8); }
    std::vector<char>& bytes() { return bytes_; }

  private:
    std::vector<char> bytes_;
};

// The parts of one file, changed at will before build(): by default two spans
// (the last from 2017-01-01) and n_rows rows from the year 2000 on.
struct file_parts {
    std::string tag = "UTCBIN00";
    TIME_date last_observation = {2026, 7, 23};
    std::vector<TUTCspan> spans = {{1972, 1, 1, 10.0, 0.0F, 0.0F}, {2017, 1, 1, 37.0, 0.0F, 0.0F}};
    std::vector<TDELTATspan> rows;
    double deltat_a = 0.003;
    double deltat_b = -11.5;
    double deltat_c = 10300.25;
    std::uint32_t span_count;
    std::uint32_t row_count;

    // Counts are fixed here from the starting vectors; resizing a vector later leaves them as they
    // were.
    explicit file_parts(int n_rows = 12) {
        for (int i = 0; i < n_rows; ++i)
            rows.push_back({2000.0F + static_cast<float>(i), 60.0F + static_cast<float>(i)});
        span_count = static_cast<std::uint32_t>(spans.size());
        row_count = static_cast<std::uint32_t>(rows.size());
    }

    // Layout: a 20-byte header, 24 bytes per span, a 4-byte row count, 8 bytes per row and 24
    // bytes of coefficients; the defaults give 48 + 2·24 + 12·8 = 192 bytes.
    std::vector<char> build() const {
        image out;
        out.text(tag)
            .i32(last_observation.year)
            .u16(last_observation.month)
            .u16(last_observation.day)
            .u32(span_count);
        for (const auto& s : spans)
            out.i32(s.year).u16(s.month).u16(s.day).f64(s.tai_utc).f32(s.mjd0).f32(s.rate);
        out.u32(row_count);
        for (const auto& r : rows) out.f32(r.year).f32(r.delta_t);
        out.f64(deltat_a).f64(deltat_b).f64(deltat_c);
        return out.bytes();
    }
};

inline void write_image(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
