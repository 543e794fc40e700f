/*
 * Runs the controller's side of a block upload for each session. start asks for block 0, and feed
 * passes answer bytes through the session's FrameDecoder. Each checked frame then names the
 * destination (block 0), adds data, or, when shorter than a full block, ends the upload and writes
 * the file. Broken frames, and late answers found by poll, ask again for the expected block until
 * the retries run out, and then abort sends an 'A' frame. end writes the result to the transcript
 * once, guarded by the active flag.
 */
#include "block_upload.h"

#include <vector>

#include "sim/box_power.h"
#include "sim/connections.h"
#include "sim/ticks.h"

namespace sim {
namespace {

// A full data block; any shorter block, including an empty one, ends the upload.
constexpr std::size_t block_size = 1024;

}  // namespace

BlockUpload::BlockUpload(const ControllerOptions& options, RootFolder& files,
                         Transcript& transcript, Connections& connections, const BoxPower& power)
    : options_(options),
      files_(files),
      transcript_(transcript),
      connections_(connections),
      power_(power) {}

void BlockUpload::start(Session& s) {
    BlockUploadState& u = s.upload;
    u.active = true;
    u.decoder.reset();
    u.expected = 0;
    u.destination.clear();
    u.data.clear();
    u.retries = 0;
    send_request(s, 0);
}

bool BlockUpload::takes(const Session& s, std::uint8_t byte) {
    // Only bytes of a running upload are taken, and of those only a start marker or bytes inside a
    // frame, so other traffic on the session goes elsewhere.
    return s.upload.active && (byte == 0x00 || s.upload.decoder.in_frame());
}

void BlockUpload::feed(Session& s, std::uint8_t byte) {
    switch (s.upload.decoder.feed(byte)) {
        case FrameDecoder::Result::Frame:
            frame(s, s.upload.decoder.payload());
            break;
        case FrameDecoder::Result::BadFrame:
            ask_again(s);
            break;
        case FrameDecoder::Result::None:
            break;
    }
}

void BlockUpload::poll(std::uint32_t t) {
    // Late sessions are collected first and handled after the walk, each looked up again by id, so
    // ask_again, which may send or abort, never runs during the walk over connections_.all().
    std::vector<ConnectionId> late;
    for (const auto& [id, s] : connections_.all()) {
        if (s->upload.active && due(t, s->upload.deadline)) late.push_back(id);
    }
    for (ConnectionId id : late) {
        if (Session* s = connections_.find(id)) ask_again(*s);
    }
}

void BlockUpload::send_request(Session& s, std::uint32_t block) {
    // The index counts requests over all sessions and is used up even when the frame is dropped;
    // because the deadline is set first, a dropped request is asked again after the timeout.
    const unsigned index = frames_sent_++;
    s.upload.deadline = now() + options_.request_timeout_ms;
    if (options_.faults.drop_frames.count(index) != 0) return;
    std::string record = make_frame_record(u32_le(block));
    if (options_.faults.corrupt_frames.count(index) != 0)
        record.back() = static_cast<char>(record.back() ^ 0x5A);
    connections_.send(s, pack_7bit_frame(record));
}

void BlockUpload::ask_again(Session& s) {
    // With 3 retries, the fourth failure in a row aborts; the count is reset whenever a block is
    // accepted.
    if (++s.upload.retries > options_.request_retries) return abort(s);
    send_request(s, s.upload.expected);
}

void BlockUpload::abort(Session& s) {
    connections_.send(s, encode_frame("A"));
    end(s, false);
}

void BlockUpload::frame(Session& s, const std::string& payload) {
    BlockUploadState& u = s.upload;
    const auto number = read_u32_le(payload, 0);
    if (!number) return ask_again(s);
    std::string bytes = payload.substr(4);
    if (*number != u.expected) {
        // An old program marks a block past the end by clearing the low byte
        // of its number and adding one byte of no meaning.
        const bool old_end = power_.old_protocol() && u.expected > 0 && payload.size() == 5 &&
                             *number == (u.expected & ~0xFFU);
        if (!old_end) return;  // a late answer to an earlier request
        // The old end mark is taken as an empty block, which ends the upload below.
        bytes.clear();
    }
    // Block 0 carries the destination path up to its first NUL, or all of its bytes when there is
    // none.
    if (u.expected == 0) {
        const std::string path = bytes.substr(0, bytes.find('\0'));
        if (!files_.can_store(path)) {
            transcript_.event(s.channel, "upload refused: cannot store " + path);
            return abort(s);
        }
        u.destination = path;
        u.expected = 1;
        u.retries = 0;
        return send_request(s, 1);
    }
    // An overlong block is asked for again, while data past the upload limit aborts the whole
    // upload.
    if (bytes.size() > block_size) return ask_again(s);
    if (u.data.size() + bytes.size() > options_.max_upload_bytes) return abort(s);
    u.data += bytes;
    // A full block means more will follow; for example, 2500 bytes come as 1024, 1024 and 452, and
    // 2048 bytes end with an empty third block.
    if (bytes.size() == block_size) {
        ++u.expected;
        u.retries = 0;
        return send_request(s, u.expected);
    }
    if (!files_.write(u.destination, u.data)) return abort(s);
    // The 'E' frame is followed by a bare '#'.
    connections_.send(s, encode_frame("E") + "#");
    end(s, true);
}

void BlockUpload::end(Session& s, bool complete) {
    BlockUploadState& u = s.upload;
    // Returns at once when no upload runs, so a second call adds no second transcript entry.
    if (!u.active) return;
    u.active = false;
    u.decoder.reset();
    const std::string what =
        u.destination.empty() ? std::string("(no destination)") : u.destination;
    transcript_.add(
        s.channel, TranscriptEntry::Kind::Upload,
        "DOWNLOAD " + what + " " + (complete ? "" : "abandoned after ") + upload_summary(u.data));
    u.data.clear();
}

}  // namespace sim
