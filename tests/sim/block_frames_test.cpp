/*
 * Checks the block frame codec and the command escapes against fixed expectations. Hand-made
 * frames go through encode_frame and, byte by byte, through FrameDecoder, whose feed returns a
 * result for each byte and keeps the last payload; feed_all reduces a run of bytes to the last
 * result that is not None. Further cases cover noise, a restart on a new start marker, a wrong
 * CRC, oversized and endless frames, and the exact size of the largest frame. The escape tests
 * check that unescape_command_text undoes each escape and refuses unknown or unfinished ones.
 */
#include <gtest/gtest.h>

#include "sim/block_frames.h"
#include "sim/command_escapes.h"

namespace {

// Each pair of hex digits becomes one byte, and a trailing odd digit is ignored.
std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Frames worked out by hand (length, payload, CRC-32, cut into 7-bit groups).
struct HandFrame {
    std::string payload;
    std::string line;
};

const HandFrame hand_frames[] = {
    {hex_bytes("00000000"), hex_bytes("00848080808080808080a6c6c6969c01")},
    {"E", hex_bytes("0081808080d0c8ecb5f4fb8301")},
    {hex_bytes("00000000") + std::string("/a.txt") + std::string(1, '\0'),
     hex_bytes("008b8080808080808080de84f3c28e9eba80ceccb8868f01")},
};

sim::FrameDecoder::Result feed_all(sim::FrameDecoder& d, const std::string& bytes) {
    auto last = sim::FrameDecoder::Result::None;
    for (char c : bytes) {
        const auto r = d.feed(static_cast<std::uint8_t>(c));
        // Only the last result other than None is kept, so bytes after a finished frame cannot
        // hide it.
        if (r != sim::FrameDecoder::Result::None) last = r;
    }
    return last;
}

TEST(BlockFrames, Crc32IsTheStandardOne) {
    // This is the standard CRC-32 check value for "123456789", and empty input gives 0.
    EXPECT_EQ(sim::crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(sim::crc32(""), 0U);
}

TEST(BlockFrames, EncoderAndDecoderMatchHandMadeFrames) {
    for (const HandFrame& f : hand_frames) {
        EXPECT_EQ(sim::encode_frame(f.payload), f.line);
        // 1028 is the largest payload the decoder takes here, and every test uses it.
        sim::FrameDecoder d(1028);
        EXPECT_EQ(feed_all(d, f.line), sim::FrameDecoder::Result::Frame);
        EXPECT_EQ(d.payload(), f.payload);
    }
}

TEST(BlockFrames, DecoderDropsNoiseAndRestartsOnANewStartMarker) {
    sim::FrameDecoder d(1028);
    // Noise before the start marker, then a broken frame cut short by a new start.
    const std::string line =
        std::string("junk\x85\x90", 6) + hand_frames[0].line.substr(0, 7) + hand_frames[1].line;
    EXPECT_EQ(feed_all(d, line), sim::FrameDecoder::Result::Frame);
    EXPECT_EQ(d.payload(), "E");
}

TEST(BlockFrames, DecoderRejectsWrongCrcLengthAndOversizedFrames) {
    sim::FrameDecoder d(1028);
    std::string broken = hand_frames[0].line;
    // Flipping one bit near the end of a valid frame must make the CRC check fail.
    broken[broken.size() - 3] = static_cast<char>(broken[broken.size() - 3] ^ 0x01);
    EXPECT_EQ(feed_all(d, broken), sim::FrameDecoder::Result::BadFrame);

    // A length field of 1029, above what a frame may carry.
    EXPECT_EQ(feed_all(d, sim::encode_frame(std::string(1029, 'x'))),
              sim::FrameDecoder::Result::BadFrame);

    // A frame that never ends is dropped whole; the next one still decodes.
    std::string endless(1, '\0');
    // A start byte, 100000 bytes with no end, then the end byte: the whole run is reported bad,
    // and the frame after it still decodes.
    endless += std::string(100000, '\x81');
    endless += '\x01';
    EXPECT_EQ(feed_all(d, endless), sim::FrameDecoder::Result::BadFrame);
    EXPECT_EQ(feed_all(d, hand_frames[2].line), sim::FrameDecoder::Result::Frame);
    EXPECT_EQ(d.payload(), hand_frames[2].payload);

    // A record shorter than its length field says.
    EXPECT_EQ(feed_all(d, hex_bytes("0084808001")), sim::FrameDecoder::Result::BadFrame);
}

TEST(BlockFrames, LargestFrameRoundTrips) {
    std::string payload = sim::u32_le(7);
    // The 4-byte header plus 1024 bytes makes 1028, exactly the decoder's limit.
    for (int i = 0; i < 1024; ++i) payload.push_back(static_cast<char>(i * 37));
    sim::FrameDecoder d(1028);
    const std::string line = sim::encode_frame(payload);
    // The payload plus 8 bytes of length and CRC, in bits, is cut into 7-bit groups rounded up,
    // plus 2 markers: (1028 + 8) × 8 = 8288 bits, 1184 groups, 1186 bytes.
    EXPECT_EQ(line.size(), 2 + (8 * (payload.size() + 8) + 6) / 7);
    EXPECT_EQ(feed_all(d, line), sim::FrameDecoder::Result::Frame);
    EXPECT_EQ(d.payload(), payload);
}

TEST(CommandEscapes, EveryEscapeIsUndone) {
    // The literal is cut after each \x escape so the next letter is not read into that hex escape.
    const std::string escaped = std::string(
        "a^^b^?c^\x80"
        "d^\x81"
        "e^\x82"
        "f^\x83"
        "g^\x84"
        "h\xff",
        23);
    const auto plain = sim::unescape_command_text(escaped);
    ASSERT_TRUE(plain.has_value());
    // The explicit length 16 keeps the embedded NUL in the expected text, and \xff is no escape,
    // so it passes through unchanged.
    EXPECT_EQ(*plain, std::string("a^b#c\0d\re\nf:g,h\xff", 16));
}

TEST(CommandEscapes, UnknownOrUnfinishedEscapesAreRefused) {
    EXPECT_FALSE(sim::unescape_command_text("abc^").has_value());
    EXPECT_FALSE(sim::unescape_command_text("a^xb").has_value());
    // value_or tells refusal apart from success: empty input gives an empty text, not the
    // fallback.
    EXPECT_EQ(sim::unescape_command_text("").value_or("?"), "");
}

}  // namespace
