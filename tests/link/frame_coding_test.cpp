#include "link/frame_coding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Crc32, CheckValueOfTheStandard) {
    const char* text = "123456789";
    EXPECT_EQ(compute_crc32(reinterpret_cast<const std::uint8_t*>(text), 9), 0xCBF43926U);
    EXPECT_EQ(compute_crc32(nullptr, 0), 0U);
}

// Records and their line groups worked out independently of this code: a
// request for block 1, the end mark 'E' and the answer naming "/a.txt".
struct KnownFrame {
    const char* what;
    Bytes record;
    Bytes groups;
};

const std::vector<KnownFrame> known_frames = {
    {"request for block 1",
     {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF6, 0xB6, 0xD4, 0x59},
     {0x84, 0x80, 0x80, 0x80, 0x90, 0x80, 0x80, 0x80, 0x80, 0xEC, 0xDB, 0xA5, 0x9D, 0x8B}},
    {"end mark",
     {0x01, 0x00, 0x00, 0x00, 0x45, 0xB2, 0x6B, 0xF4, 0xFD},
     {0x81, 0x80, 0x80, 0x80, 0xD0, 0xC8, 0xEC, 0xB5, 0xF4, 0xFB, 0x83}},
    {"destination /a.txt",
     {0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x00,
      0x27, 0x13, 0x67, 0x78},
     {0x8B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xDE, 0x84,
      0xF3, 0xC2, 0x8E, 0x9E, 0xBA, 0x80, 0xCE, 0xCC, 0xB8, 0x86, 0x8F}},
};

TEST(FrameCoding, KnownRecordsCarryTheirCrcAndGroups) {
    for (const KnownFrame& frame : known_frames) {
        SCOPED_TRACE(frame.what);
        const auto length = static_cast<std::uint32_t>(frame.record.size() - 4);
        std::uint32_t stored = 0;
        std::memcpy(&stored, frame.record.data() + length, 4);
        EXPECT_EQ(compute_crc32(frame.record.data(), length), stored);

        EXPECT_EQ(pack_7bit(frame.record), frame.groups);

        Bytes collected = frame.groups;
        const std::uint32_t decoded =
            unpack_7bit(collected.data(), static_cast<std::uint32_t>(collected.size()));
        EXPECT_EQ(decoded, collected.size() * 7 / 8 + 1);
        ASSERT_GE(decoded, frame.record.size());
        EXPECT_EQ(
            Bytes(collected.begin(), collected.begin() + static_cast<long>(frame.record.size())),
            frame.record);
    }
}

TEST(FrameCoding, GroupBitsByHand) {
    // 0xFF 0x00: bits 0-6 in the first group, bit 7 alone in the second, and
    // the padding of the third is 0; every group has bit 7 set.
    EXPECT_EQ(pack_7bit(Bytes{0xFF, 0x00}), (Bytes{0xFF, 0x81, 0x80}));
    // Seven bytes fill exactly eight groups.
    EXPECT_EQ(pack_7bit(Bytes(7, 0xFF)), Bytes(8, 0xFF));
    EXPECT_TRUE(pack_7bit(Bytes{}).empty());

    // Bit 7 of a collected group is not data; bits past the last group are 0.
    Bytes groups{0x7F, 0x01, 0x00};
    EXPECT_EQ(unpack_7bit(groups.data(), 3), 3U);
    EXPECT_EQ(groups, (Bytes{0xFF, 0x00, 0x00}));
    EXPECT_EQ(unpack_7bit(groups.data(), 0), 0U);
}

TEST(FrameCoding, EveryRecordLengthSurvivesTheRoundTrip) {
    std::mt19937 random(7);
    for (std::size_t n = 1; n <= 1040; n += (n < 40 ? 1 : 37)) {
        Bytes record(n);
        for (auto& byte : record) byte = static_cast<std::uint8_t>(random());
        Bytes line = pack_7bit(record);
        ASSERT_EQ(line.size(), (8 * n + 6) / 7);
        for (const std::uint8_t group : line)
            ASSERT_GE(group, 0x80) << "a group could be read as a marker";
        const std::uint32_t decoded =
            unpack_7bit(line.data(), static_cast<std::uint32_t>(line.size()));
        ASSERT_GE(decoded, n);
        EXPECT_EQ(Bytes(line.begin(), line.begin() + static_cast<long>(n)), record) << n;
    }
}

}  // namespace
