/*
 * Builds and checks the framed records of the block upload and the line bytes that carry them. A
 * record's bits are repacked into 7-bit groups with bit 7 set, so no group can ever equal the 0x00
 * start or 0x01 end marker. FrameDecoder reverses this one byte at a time: it gathers groups
 * between the markers, then unpacks them and checks the length and CRC before handing out the
 * payload.
 */
#include "block_frames.h"

#include <array>

namespace sim {
namespace {

// Each entry is the CRC state of one byte value after eight shift-and-xor steps, so crc32 can then
// handle a whole byte with one table lookup.
std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Groups of 7 bits back to bytes; bit 7 of every group is ignored and the
// bits past the last whole byte are padding.
std::string unpack_groups(const std::string& groups) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char g : groups) {
        // Only the low 7 bits of a group count, placed above the bits still held; for example,
        // after one group count is 7, a second makes 14, which releases one byte and keeps 6 bits.
        bits |= (static_cast<std::uint32_t>(static_cast<std::uint8_t>(g)) & 0x7FU) << count;
        count += 7;
        while (count >= 8) {
            out.push_back(static_cast<char>(bits & 0xFFU));
            bits >>= 8;
            count -= 8;
        }
    }
    return out;
}

}  // namespace

std::uint32_t crc32(const std::string& bytes) {
    // The table is built on the first call only.
    static const std::array<std::uint32_t, 256> table = make_crc_table();
    std::uint32_t c = 0xFFFFFFFFU;
    for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

std::string u32_le(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
    return out;
}

std::optional<std::uint32_t> read_u32_le(const std::string& bytes, std::size_t offset) {
    // Fails when fewer than 4 bytes remain from offset; reading from the highest byte down leaves
    // the first byte lowest.
    if (bytes.size() < offset + 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return v;
}

std::string make_frame_record(const std::string& payload) {
    // The length counts only the payload, while the CRC covers the length and the payload
    // together.
    std::string record = u32_le(static_cast<std::uint32_t>(payload.size())) + payload;
    return record + u32_le(crc32(record));
}

std::string pack_7bit_frame(const std::string& record) {
    std::string line(1, '\0');
    std::uint32_t bits = 0;
    int count = 0;
    for (char ch : record) {
        bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(ch)) << count;
        count += 8;
        while (count >= 7) {
            // For example, a 4-byte record gives 32 bits: four whole groups here, then 4 leftover
            // bits that the check after the loop pads into a fifth group.
            line.push_back(static_cast<char>((bits & 0x7FU) | 0x80U));
            bits >>= 7;
            count -= 7;
        }
    }
    if (count > 0) line.push_back(static_cast<char>((bits & 0x7FU) | 0x80U));
    line.push_back('\x01');
    return line;
}

void FrameDecoder::reset() {
    started_ = false;
    oversized_ = false;
    groups_.clear();
}

FrameDecoder::Result FrameDecoder::feed(std::uint8_t byte) {
    // A start marker at any point drops the frame in progress.
    if (byte == 0x00) {
        reset();
        started_ = true;
        return Result::None;
    }
    if (!started_) return Result::None;
    if (byte != 0x01) {
        // Length, payload and CRC, as 7-bit groups, plus one group of padding.
        const std::size_t limit = ((max_payload_ + 8) * 8 + 6) / 7;
        // At the limit the groups are cleared and oversized_ stops further collection until the
        // end marker, so memory stays bounded by the limit.
        if (groups_.size() >= limit) {
            oversized_ = true;
            groups_.clear();
        }
        if (!oversized_) groups_.push_back(static_cast<char>(byte));
        return Result::None;
    }
    // The flag is copied because reset clears it on the next line.
    const bool oversized = oversized_;
    const std::string record = unpack_groups(groups_);
    reset();
    if (oversized) return Result::BadFrame;
    const auto length = read_u32_le(record, 0);
    // A record shorter than the 4-byte length, the payload and the 4-byte CRC is refused; any
    // whole bytes after the CRC are not checked.
    if (!length || *length > max_payload_ ||
        record.size() < 8 + static_cast<std::size_t>(*length)) {
        return Result::BadFrame;
    }
    const std::size_t n = *length;
    const auto crc = read_u32_le(record, 4 + n);
    if (!crc || *crc != crc32(record.substr(0, 4 + n))) return Result::BadFrame;
    payload_ = record.substr(4, n);
    return Result::Frame;
}

}  // namespace sim
