#pragma once
// The checksummed frames of the block-request upload. A frame record is a
// 32-bit little-endian payload length L, the L payload bytes and a CRC-32 of
// both. On the line the record travels as 7-bit groups with bit 7 set,
// between a 0x00 start marker and a 0x01 end marker, so that the markers can
// never occur inside a frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Standard CRC-32 (reflected polynomial 0xEDB88320, initial value all ones,
// final complement).
std::uint32_t compute_crc32(const std::uint8_t* bytes, std::uint32_t count);

// The 32-bit little-endian fields of a record (its length, the block number
// and the CRC): the value at bytes[offset] to bytes[offset + 3], and one more
// field appended.
std::uint32_t read_u32_le(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void append_u32_le(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// The ceil(8 * count / 7) groups of a record: group i carries bits 7i to
// 7i + 6 of the record (byte 0 first, each byte from its lowest bit up) in its
// bits 0 to 6, and has bit 7 set.
std::vector<std::uint8_t> pack_7bit(std::span<const std::uint8_t> record);

// Turns count collected groups back into bytes, in place; bit 7 of every group
// is ignored. Gives the number of decoded bytes, floor(7 * count / 8) + 1
// (0 for no group); bits beyond the last group read as 0.
std::uint32_t unpack_7bit(std::uint8_t* groups, std::uint32_t count);

// Writes the start marker, the groups of the record and the end marker on the
// link, each within 2000 ms; true when all of them went out.
bool send_7bit_frame(const std::uint8_t* bytes, std::uint32_t count);

// record holds the length field L and the L payload bytes; the CRC is appended
// and the frame sent.
bool send_data_frame(std::vector<std::uint8_t>& record);

// Collects the groups of one frame from the link and decodes them into buffer.
// Bytes before a start marker are dropped; a new start marker discards what was
// collected. Gives the number of decoded bytes (buffer holds them, at most
// max + 15), or 0 when no complete frame came within about timeout_ms (a last
// byte wait begun before the deadline may run for another timeout_ms).
std::uint32_t receive_7bit_frame(std::vector<std::uint8_t>& buffer, std::uint32_t max,
                                 std::int32_t timeout_ms);
