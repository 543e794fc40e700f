/*
 * Builds and parses the checksummed 7-bit frames of the block-request upload. send_data_frame
 * trims a record to its length field, appends a CRC-32 and hands it to send_7bit_frame, which
 * packs it with pack_7bit and writes it between the markers. receive_7bit_frame collects groups
 * between the markers and turns them back into bytes with unpack_7bit. The CRC table is built at
 * compile time.
 */
#include "link/frame_coding.h"

#include <array>

#include "link/Comutil.h"
#include "platform/clock.h"

namespace {

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Each entry is the byte n run through eight shift-and-XOR steps of the reflected
        // polynomial.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc32_table = make_crc32_table();

}  // namespace

std::uint32_t compute_crc32(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::uint32_t i = 0; i < count; ++i)
        crc = crc32_table[(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t read_u32_le(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Bytes are read from the highest address down, so bytes[offset] ends up in the low 8 bits;
    // bytes must hold at least offset + 4 entries.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

void append_u32_le(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> pack_7bit(std::span<const std::uint8_t> record) {
    const std::size_t bits = record.size() * 8;
    // Example: a 3-byte record has 24 bits and gives (24 + 6) / 7 = 4 groups, the last of which
    // carries 3 bits.
    std::vector<std::uint8_t> groups((bits + 6) / 7);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::uint8_t value = 0;
        for (std::size_t b = 0; b < 7; ++b) {
            const std::size_t bit = g * 7 + b;
            if (bit < bits && ((record[bit / 8] >> (bit % 8)) & 1U) != 0)
                value |= static_cast<std::uint8_t>(1U << b);
        }
        groups[g] = static_cast<std::uint8_t>(value | 0x80U);
    }
    return groups;
}

std::uint32_t unpack_7bit(std::uint8_t* groups, std::uint32_t count) {
    if (count == 0) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(count) * 7;
    // The extra byte takes the leftover bits. Example: 4 groups hold 28 bits and give 28 / 8 + 1 =
    // 4 bytes, the last with only 4 real bits.
    const auto decoded = static_cast<std::uint32_t>(bits / 8 + 1);
    // Byte j takes its bits from groups j * 8 / 7 and up, never from a group
    // below j, so writing byte j in place loses nothing still to be read.
    for (std::uint32_t j = 0; j < decoded; ++j) {
        std::uint8_t value = 0;
        for (std::uint32_t b = 0; b < 8; ++b) {
            const std::uint64_t bit = static_cast<std::uint64_t>(j) * 8 + b;
            if (bit < bits && ((groups[bit / 7] >> (bit % 7)) & 1U) != 0)
                value |= static_cast<std::uint8_t>(1U << b);
        }
        groups[j] = value;
    }
    return decoded;
}

namespace {

constexpr std::uint8_t start_marker = 0x00;
constexpr std::uint8_t end_marker = 0x01;
constexpr std::uint32_t frame_write_timeout_ms = 2000;

}  // namespace

bool send_7bit_frame(const std::uint8_t* bytes, std::uint32_t count) {
    if (write_buffer_timeout(&start_marker, 1, frame_write_timeout_ms) != 1) return false;
    const std::vector<std::uint8_t> groups = pack_7bit({bytes, count});
    const auto group_count = static_cast<std::uint32_t>(groups.size());
    if (write_buffer_timeout(groups.data(), group_count, frame_write_timeout_ms) != group_count)
        return false;
    return write_buffer_timeout(&end_marker, 1, frame_write_timeout_ms) == 1;
}

bool send_data_frame(std::vector<std::uint8_t>& record) {
    // Without a full length field there is nothing to frame.
    if (record.size() < 4) return false;
    const std::uint32_t length = read_u32_le(record, 0);
    // Bytes past L are dropped and missing ones are zero-filled, so the CRC, taken over the length
    // field and the payload, directly follows the payload.
    record.resize(static_cast<std::size_t>(length) + 4);
    append_u32_le(record, compute_crc32(record.data(), length + 4));
    return send_7bit_frame(record.data(), length + 8);
}

std::uint32_t receive_7bit_frame(std::vector<std::uint8_t>& buffer, std::uint32_t max,
                                 std::int32_t timeout_ms) {
    buffer.clear();
    if (max == 0) return 0;
    // The group budget covers max bytes after the 8/7 expansion, plus slack. A longer frame uses
    // up the budget before its end marker, so ended stays false and the result is 0.
    const std::uint32_t full_budget = max * 8 / 7 + 16;
    std::vector<std::uint8_t> collected;
    collected.reserve(full_budget);
    std::uint32_t budget = full_budget;
    bool started = false;
    bool ended = false;
    const std::uint32_t start = platform::tick_count();
    // The signed difference keeps the time-out right when the tick count wraps.
    while (static_cast<std::int32_t>(platform::tick_count() - start) < timeout_ms && budget > 0 &&
           !ended) {
        std::uint8_t byte = 0;
        if (!read_byte_timeout(byte, timeout_ms)) continue;
        if (byte == start_marker) {
            started = true;
            collected.clear();
            // A new start marker restarts the budget as well as the collection.
            budget = full_budget;
        } else if (byte == end_marker) {
            ended = true;
        } else if (started) {
            collected.push_back(byte);
            --budget;
        }
    }
    if (!ended || collected.empty()) return 0;
    const std::uint32_t decoded =
        unpack_7bit(collected.data(), static_cast<std::uint32_t>(collected.size()));
    buffer.assign(collected.begin(), collected.begin() + decoded);
    return decoded;
}
