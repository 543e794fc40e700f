#pragma once
// The controller's side of the block upload ("#:DOWNLOAD#"): it asks for
// each block by number in a frame, asks again when an answer is late or
// broken, and stores the file once a short block ends it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/block_frames.h"
#include "sim/controller_options.h"
#include "sim/root_folder.h"
#include "sim/transcript.h"

namespace sim {

class BoxPower;
class Connections;
struct Session;

// Block number and data, or block number, a destination path and its NUL.
constexpr std::size_t max_answer_payload = 4 + 4096;

// One connection's upload in progress.
struct BlockUploadState {
    bool active = false;
    FrameDecoder decoder{max_answer_payload};
    std::uint32_t expected = 0;
    std::string destination;
    std::string data;
    std::uint32_t deadline = 0;
    int retries = 0;
};

class BlockUpload {
  public:
    BlockUpload(const ControllerOptions& options, RootFolder& files, Transcript& transcript,
                Connections& connections, const BoxPower& power);

    void start(Session& s);
    // The byte belongs to an answer frame of the session's upload.
    static bool takes(const Session& s, std::uint8_t byte);
    void feed(Session& s, std::uint8_t byte);
    // Asks again on every connection whose answer is late at t.
    void poll(std::uint32_t t);
    // Writes the upload down, done or abandoned; nothing when none runs.
    void end(Session& s, bool complete);

  private:
    const ControllerOptions& options_;
    RootFolder& files_;
    Transcript& transcript_;
    Connections& connections_;
    const BoxPower& power_;
    unsigned frames_sent_ = 0;  // request frames over the whole run, for the planted faults

    void frame(Session& s, const std::string& payload);
    void ask_again(Session& s);
    void send_request(Session& s, std::uint32_t block);
    void abort(Session& s);
};

}  // namespace sim
