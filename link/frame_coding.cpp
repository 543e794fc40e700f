#include "link/frame_coding.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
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

std::vector<std::uint8_t> pack_7bit(std::span<const std::uint8_t> record) {
    const std::size_t bits = record.size() * 8;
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
    if (count == 0)
        return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(count) * 7;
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
