#pragma once
// The controller's side of the block-request upload framing: a record of a
// little-endian length, the payload and a CRC-32 of both, sent as 7-bit
// groups between a 0x00 start marker and a 0x01 end marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Standard CRC-32 (reflected polynomial 0xEDB88320, all-ones start, final complement).
std::uint32_t crc32(const std::string& bytes);

// The record (length, payload, CRC) of a payload.
std::string make_frame_record(const std::string& payload);
// The line form of a record: start marker, 7-bit groups, end marker.
std::string pack_7bit_frame(const std::string& record);
// Payload to line bytes in one step.
inline std::string encode_frame(const std::string& payload) {
    return pack_7bit_frame(make_frame_record(payload));
}

// Collects frames from a byte stream. Bytes before a start marker are
// dropped, a new start marker restarts the frame, and a frame that grows past
// the size limit is dropped whole.
class FrameDecoder {
  public:
    enum class Result { None, Frame, BadFrame };

    explicit FrameDecoder(std::size_t max_payload) : max_payload_(max_payload) {}

    // Feeds one byte. Frame: payload() holds a checked payload. BadFrame: an
    // end marker closed a frame whose length or CRC is wrong, or an oversized
    // frame was dropped.
    Result feed(std::uint8_t byte);
    const std::string& payload() const { return payload_; }
    bool in_frame() const { return started_; }
    void reset();

  private:
    std::size_t max_payload_;
    bool started_ = false;
    bool oversized_ = false;
    std::string groups_;
    std::string payload_;
};

// The 4-byte little-endian number at offset in bytes, when there are 4 bytes.
std::optional<std::uint32_t> read_u32_le(const std::string& bytes, std::size_t offset);
std::string u32_le(std::uint32_t value);

}  // namespace sim
