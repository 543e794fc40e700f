/*
 * Uploads a file by answering the controller's numbered block requests over the link.
 * download_file opens the UploadSource and sends the start command, then loops:
 * receive_request_frame decodes one record and checks its length and CRC, and each request for
 * block n gets a record from build_answer sent through send_data_frame. A one-byte 'E' record ends
 * the exchange and an 'A' record aborts it. transfer_abort_requested is cleared at the start, and
 * once it is set the loop ends after the current pass. The two public entry points differ only in
 * the source they pass.
 */
#include "link/block_request_upload.h"

#include <algorithm>
#include <array>

#include "link/Comutil.h"
#include "link/frame_coding.h"
#include "link/remote_shell.h"
#include "link/sinks.h"
#include "link/upload_source.h"

namespace {

// Block n, counted from 1, starts at byte (n - 1) * 1024 of the source.
constexpr std::uint32_t block_size = 1024;
// Room for the 4-byte length, the largest payload and the 4-byte CRC.
constexpr std::uint32_t request_frame_max_bytes = 1040;
constexpr std::uint32_t request_window_ms = 3000;
// Wait for the controller's '#'-terminated closing reply after the last request.
constexpr std::uint32_t closing_reply_timeout_ms = 2000;

// The answer record (length field and payload) to a request for block n.
std::vector<std::uint8_t> build_answer(UploadSource& source, std::uint32_t size, std::uint32_t n,
                                       const std::string& destination, bool old_controller) {
    // The payload starts with the requested block number as four little-endian bytes.
    std::vector<std::uint8_t> payload;
    append_u32_le(payload, n);
    // Block 0 carries the destination name and a closing NUL, so "a.txt" gives 4 + 5 + 1 = 10
    // payload bytes.
    if (n == 0) {
        payload.insert(payload.end(), destination.begin(), destination.end());
        payload.push_back(0);
    } else {
        // Computed in 64 bits so that (n - 1) * 1024 cannot wrap. With size 2500, block 3 starts
        // at 2048 and gets 452 bytes. A block past the end, or a failed seek, adds no data.
        const std::uint64_t offset = static_cast<std::uint64_t>(n - 1) * block_size;
        if (offset < size && source.seek(static_cast<std::uint32_t>(offset))) {
            std::array<std::uint8_t, block_size> block{};
            const std::uint32_t got = source.read(block.data(), block_size);
            payload.insert(payload.end(), block.begin(), block.begin() + got);
        }
        // Controllers before 2.9.9 expect five bytes for a block without
        // data: the block number with its lowest byte cleared and one more
        // byte, whose value was never defined; it goes as 0.
        if (payload.size() == 4 && old_controller) {
            payload[0] = 0;
            payload.push_back(0);
        }
    }
    // The record is the payload length as four little-endian bytes, followed by the payload.
    std::vector<std::uint8_t> record;
    append_u32_le(record, static_cast<std::uint32_t>(payload.size()));
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

bool download_file(UploadSource& source, const std::string& destination,
                   const std::string& permission, TextReceiver& status, ProgressUpdate& progress,
                   bool old_controller) {
    // Cleared first, so that an abort left over from an earlier transfer does not end this one.
    transfer_abort_requested = false;
    if (!source.open()) return false;
    const std::uint32_t size = source.size();
    // At least one block, also for an empty file: size 2500 gives 3 blocks and size 0 gives 1. The
    // count only scales the progress.
    const std::uint32_t blocks = std::max<std::uint32_t>((size + block_size - 1) / block_size, 1);

    purge_input();
    purge_output();
    if (!send_text("#:DOWNLOAD#", start_command_timeout_ms)) {
        source.close();
        return false;
    }

    std::vector<std::uint8_t> frame;
    int silent_windows = 0;
    bool last_pass = false;
    // last_pass is read after each receive, so after an abort request the frame just received is
    // still handled before the loop ends.
    while (!last_pass) {
        const bool valid = receive_request_frame(frame);
        last_pass = transfer_abort_requested;
        if (!valid) {
            // Only consecutive invalid windows count, because a valid frame resets the count. Once
            // an abort is requested, a silent window ends the loop without an error.
            if (++silent_windows >= max_silent_request_windows && !last_pass) {
                source.close();
                status.SetColor(color_red);
                status.SetText("Error: No request from remote system\n");
                return false;
            }
            continue;
        }
        silent_windows = 0;
        // receive_request_frame required length + 8 decoded bytes, so frame[4] exists when the
        // length is 1.
        const std::uint32_t length = read_u32_le(frame, 0);
        if (length == 1 && frame[4] == 'A') {
            status.SetColor(color_red);
            status.SetText("Transfer aborted by remote system\n");
            source.close();
            return false;
        }
        if (length == 1 && frame[4] == 'E') {
            status.SetColor(color_black);
            break;
        }
        if (length != 4) {
            source.close();
            status.SetText("Error: Command not received\n");
            return false;
        }
        const std::uint32_t n = read_u32_le(frame, 4);
        report_progress(status, progress,
                        (static_cast<double>(n) + 1.0) / static_cast<double>(blocks));
        std::vector<std::uint8_t> answer =
            build_answer(source, size, n, destination, old_controller);
        if (!send_data_frame(answer)) {
            source.close();
            status.SetText("Error: Cannot send\n");
            return false;
        }
    }

    // The closing reply is read up to '#' but its content is not checked. The extra byte holds the
    // NUL.
    std::array<char, reply_max_bytes + 1> reply{};
    read_reply(reply.data(), '#', reply_max_bytes, closing_reply_timeout_ms);
    source.close();
    if (!permission.empty() && !transfer_abort_requested)
        apply_remote_permission(destination.c_str(), permission.c_str(), status);
    return !transfer_abort_requested;
}

}  // namespace

bool receive_request_frame(std::vector<std::uint8_t>& frame) {
    const std::uint32_t decoded =
        receive_7bit_frame(frame, request_frame_max_bytes, request_window_ms);
    // The 4-byte little-endian length, the payload and a CRC-32 over the length field and payload
    // need at least 8 bytes. For example, with length 4 the CRC covers bytes 0 to 7 and is stored
    // in bytes 8 to 11.
    if (decoded < 8) return false;
    const std::uint32_t length = read_u32_le(frame, 0);
    // A frame cut short must not have its CRC read from beyond what arrived.
    if (length > max_request_payload || decoded < length + 8) return false;
    return compute_crc32(frame.data(), length + 4) == read_u32_le(frame, length + 4);
}

bool download_local_file(const std::string& local_path, const std::string& destination,
                         const std::string& permission, TextReceiver& status,
                         ProgressUpdate& progress, bool old_controller) {
    LocalFileSource source(local_path);
    return download_file(source, destination, permission, status, progress, old_controller);
}

bool download_package_file(const std::string& package_path, const std::string& key,
                           const std::string& entry, const std::string& destination,
                           const std::string& permission, TextReceiver& status,
                           ProgressUpdate& progress, bool old_controller) {
    PackageEntrySource source(package_path, key, entry);
    return download_file(source, destination, permission, status, progress, old_controller);
}
