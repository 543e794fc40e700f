/*
 * Uploads a file as command text rather than as data frames. downlem_file reads the source in
 * order, in 10240-byte blocks. write_remote_data_verified splits each block into 512-byte chunks
 * and sends each one as an escaped :downlem command, which the controller must answer with '1'.
 * After each block, the remote size is queried with :testfile0 and must equal the block's end
 * offset. If it does not, the file is truncated back to the block's start with :truncfile and the
 * whole block is resent, within a limited number of tries.
 */
#include "link/command_channel_upload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "link/remote_shell.h"
#include "link/sinks.h"
#include "link/upload_source.h"
#include "platform/clock.h"

// Escapes the bytes that the command text uses itself: '#' ends a command and its reply, ':' opens
// one and ',' separates its fields. Each of these, as well as '^', NUL, CR and LF, becomes '^'
// followed by a substitute byte, so "a#b" becomes "a^?b". Reserving twice the size covers the case
// where every byte is escaped.
std::string escape_command_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        char escaped = 0;
        switch (byte) {
            case '^':
                escaped = '^';
                break;
            case '#':
                escaped = '?';
                break;
            case 0x00:
                escaped = static_cast<char>(0x80);
                break;
            case '\r':
                escaped = static_cast<char>(0x81);
                break;
            case '\n':
                escaped = static_cast<char>(0x82);
                break;
            case ':':
                escaped = static_cast<char>(0x83);
                break;
            case ',':
                escaped = static_cast<char>(0x84);
                break;
            default:
                text.push_back(static_cast<char>(byte));
                continue;
        }
        text.push_back('^');
        text.push_back(escaped);
    }
    return text;
}

std::string int_to_string(int value) {
    // 16 bytes hold any 32-bit int with its sign and NUL; "-2147483648" needs 12.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

namespace {

// Unit of writing and size verification; a retry resends a whole block.
constexpr std::uint32_t block_bytes = 10240;
// Raw bytes per :downlem command before escaping, so each command carries at most 1024 escaped
// data bytes.
constexpr std::uint32_t chunk_bytes = 512;
constexpr int block_tries = 3;
constexpr std::uint32_t size_reply_max = 1024;
constexpr std::uint32_t settle_ms = 500;

// Sends a command and reads the controller's one-byte verdict.
bool command_accepted(const std::string& command) {
    // A failed send is not checked here; it shows up as a missing or wrong verdict.
    send_text(command.c_str(), command_timeout_ms);
    std::uint8_t answer = 0;
    // Only the byte '1' counts as accepted; a time-out or any other byte is a refusal.
    return read_byte_timeout(answer, command_timeout_ms) && answer == '1';
}

bool downlem_file(UploadSource& source, const std::string& destination,
                  const std::string& permission, TextReceiver& status, ProgressUpdate& progress) {
    transfer_abort_requested = false;
    if (!source.open()) return false;
    const std::uint32_t size = source.size();
    // Computed in 64 bits so that sizes near the 32-bit limit do not wrap. Size 25000 gives 3
    // blocks; size 0 gives none, so no data command is sent.
    const std::uint32_t blocks = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(size) + block_bytes - 1) / block_bytes);
    purge_input();
    purge_output();
    platform::pause_ms(settle_ms);

    std::vector<std::uint8_t> block(block_bytes);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const std::uint32_t offset = i * block_bytes;
        // The last block holds the remainder: with size 25000, block 2 starts at 20480 and holds
        // 4520 bytes.
        const std::uint32_t n = std::min(block_bytes, size - offset);
        // No seek is made, so each read continues where the previous one ended.
        if (source.read(block.data(), n) < n) {
            source.close();
            status.SetText("Error: Cannot read file\n");
            return false;
        }
        if (!write_remote_data_verified({block.data(), n}, destination, offset, block_tries)) {
            source.close();
            status.SetText("Error: Cannot write file to destination\n");
            return false;
        }
        report_progress(status, progress, static_cast<double>(i + 1) / static_cast<double>(blocks));
        // Checked only after a block is written and verified, so an abort does not stop a block
        // partway.
        if (transfer_abort_requested) break;
    }
    source.close();
    if (!permission.empty() && !transfer_abort_requested)
        apply_remote_permission(destination.c_str(), permission.c_str(), status);
    return !transfer_abort_requested;
}

}  // namespace

bool send_downlem_chunk(std::span<const std::uint8_t> chunk, const std::string& destination,
                        bool first) {
    // The flag after :downlem is 0 only for the first chunk at offset 0, and 1 otherwise, as in
    // ":downlem1,dest,<escaped data>#".
    return command_accepted(std::string(":downlem") + (first ? "0" : "1") + "," + destination +
                            "," + escape_command_text(chunk) + "#");
}

bool check_remote_file_size(std::span<const std::uint8_t> block, const std::string& destination,
                            std::uint32_t offset) {
    const std::string command = ":testfile0" + destination + "#";
    send_text(command.c_str(), command_timeout_ms);
    std::array<char, size_reply_max + 1> reply{};
    read_reply(reply.data(), '#', size_reply_max, command_timeout_ms);
    // The reply is parsed as a decimal size and must equal the block's end; offset 10240 with 4520
    // bytes requires 14760. A reply without digits parses as 0.
    return std::strtoll(reply.data(), nullptr, 10) ==
           static_cast<long long>(offset) + static_cast<long long>(block.size());
}

bool truncate_remote_file(const std::string& destination, std::uint32_t size) {
    return command_accepted(":truncfile" + int_to_string(static_cast<int>(size)) + "," +
                            destination + "#");
}

bool write_remote_data_verified(std::span<const std::uint8_t> block, const std::string& destination,
                                std::uint32_t offset, int tries) {
    // Number of chunks in the block: 4520 bytes give 9, and the last chunk holds 424 bytes.
    const std::size_t chunks = (block.size() + chunk_bytes - 1) / chunk_bytes;
    for (;;) {
        bool all_accepted = true;
        // Stops at the first refused chunk; the size check is then skipped and the attempt counts
        // as failed.
        for (std::size_t i = 0; i < chunks && all_accepted; ++i) {
            const std::size_t start = i * chunk_bytes;
            const std::size_t length = std::min<std::size_t>(chunk_bytes, block.size() - start);
            all_accepted = send_downlem_chunk(block.subspan(start, length), destination,
                                              offset == 0 && i == 0);
        }
        if (all_accepted && check_remote_file_size(block, destination, offset)) return true;
        // tries counts whole attempts: 3 allows the first send and two resends, and a value of 0
        // or less still allows one.
        if (--tries <= 0) return false;
        // Truncates the remote file back to the block's start, so that a resent block again ends
        // at offset plus its size. If the truncation is refused, the block fails.
        if (!truncate_remote_file(destination, offset)) return false;
    }
}

bool downlem_local_file(const std::string& local_path, const std::string& destination,
                        const std::string& permission, TextReceiver& status,
                        ProgressUpdate& progress) {
    LocalFileSource source(local_path);
    return downlem_file(source, destination, permission, status, progress);
}

bool downlem_package_file(const std::string& package_path, const std::string& key,
                          const std::string& entry, const std::string& destination,
                          const std::string& permission, TextReceiver& status,
                          ProgressUpdate& progress) {
    PackageEntrySource source(package_path, key, entry);
    return downlem_file(source, destination, permission, status, progress);
}
