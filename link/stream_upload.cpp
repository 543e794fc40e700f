#include "link/stream_upload.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "link/remote_shell.h"
#include "link/sinks.h"
#include "link/upload_source.h"
#include "platform/clock.h"
#include "platform/program_state.h"

bool fast_transfer_allowed = true;
const platform::StartValues start_values(fast_transfer_allowed);

namespace {

constexpr std::uint32_t start_answer_timeout_ms = 10000;
constexpr int greeting_buffer_size = 65536;
constexpr std::uint32_t greeting_timeout_ms = 10000;
constexpr std::uint32_t piece_size = 1024;
constexpr std::uint32_t stall_limit_ms = 10000;
constexpr std::uint32_t final_answer_timeout_ms = 10000;
constexpr std::size_t final_answer_max = 65535;

// The greeting is "<size>,<destination>#": split at the first comma, so that a
// destination holding a comma still compares whole; the size part is read as
// a decimal number up to its first other character.
bool greeting_matches(const std::string& greeting, std::uint32_t size,
                      const std::string& destination) {
    if (greeting.size() < 2 || greeting.back() != '#') return false;
    const std::string text = greeting.substr(0, greeting.size() - 1);
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.substr(comma + 1) != destination) return false;
    const std::string size_part = text.substr(0, comma);
    return std::strtoll(size_part.c_str(), nullptr, 10) == static_cast<long long>(size);
}

// Sends the file's bytes as 1024-byte pieces with a 1 ms pause after every send
// call. Gives false when the user's abort was noted, also in the last piece:
// like every other upload, a stream that has seen the flag fails.
bool stream_file(UploadSource& source, std::uint32_t size, TextReceiver& status,
                 ProgressUpdate& progress) {
    std::array<std::uint8_t, piece_size> piece{};
    std::uint64_t sent = 0;
    bool abort_noted = false;
    std::uint32_t last = platform::tick_count();
    const double total = size == 0 ? 1.0 : static_cast<double>(size);
    while (!abort_noted) {
        const std::uint32_t got = source.read(piece.data(), piece_size);
        if (got == 0) break;
        std::uint32_t done = 0;
        while (done < got) {
            if (transfer_abort_requested) abort_noted = true;
            const std::uint32_t taken = send_data_channel(piece.data() + done, got - done);
            done += taken;
            sent += taken;
            if (taken > 0)
                last = platform::tick_count();
            else if (platform::tick_count() - last > stall_limit_ms)
                done = got;
            platform::process_messages();
            report_progress(status, progress, static_cast<double>(sent) / total);
            platform::sleep_ms(1);
        }
        if (transfer_abort_requested) abort_noted = true;
    }
    return !abort_noted;
}

// Reads the data channel's answer up to its '#'; "Downloaded" confirms the file.
bool final_answer_confirms() {
    std::string answer;
    const std::uint32_t start = platform::tick_count();
    while (answer.size() < final_answer_max &&
           platform::tick_count() - start <= final_answer_timeout_ms) {
        char byte = 0;
        if (read_data_channel(&byte, 1) != 1) {
            // Sleeps until more arrives or the time-out has passed.
            const std::uint32_t elapsed = platform::tick_count() - start;
            if (elapsed <= final_answer_timeout_ms)
                platform::wait_for_events(final_answer_timeout_ms + 1 - elapsed);
            continue;
        }
        if (byte == '#') return answer == "Downloaded";
        answer.push_back(byte);
    }
    return false;
}

bool downnef_file(UploadSource& source, const std::string& destination,
                  const std::string& permission, TextReceiver& status, ProgressUpdate& progress) {
    transfer_abort_requested = false;
    if (!source.open()) return false;
    const std::uint32_t size = source.size();

    const std::string command =
        ":DOWNNEF" + std::to_string(static_cast<int>(size)) + "," + destination + "#";
    purge_input();
    purge_output();
    if (!send_text(command.c_str(), start_command_timeout_ms)) {
        source.close();
        return false;
    }
    std::array<char, reply_max_bytes + 1> answer{};
    if (read_reply(answer.data(), '#', reply_max_bytes, start_answer_timeout_ms) == 0 ||
        std::string(answer.data()) != "Start#") {
        source.close();
        return false;
    }

    if (!open_data_channel()) {
        source.close();
        return false;
    }
    std::vector<char> greeting(greeting_buffer_size);
    read_data_channel_until(greeting.data(), greeting_buffer_size, '#', greeting_timeout_ms);
    const bool confirmed = greeting_matches(greeting.data(), size, destination) &&
                           stream_file(source, size, status, progress) && final_answer_confirms();
    close_data_channel();
    source.close();
    if (!confirmed) return false;
    apply_remote_permission(destination.c_str(), permission.c_str(), status);
    return true;
}

bool send_file(bool allow_stream, const std::function<bool()>& stream,
               const std::function<bool()>& blocks) {
    // A serial link has no data channel of its own: the stream would go to
    // whatever LAN address an earlier connection left behind, after the
    // controller has already been told to expect it. Such a link always
    // takes the block upload.
    if (fast_transfer_allowed) fast_transfer_allowed = allow_stream && link_is_socket();
    const bool streamed = fast_transfer_allowed;
    if (streamed && stream()) return true;
    fast_transfer_allowed = false;
    // The user asked to stop: the file is not sent (again). Only the exit
    // confirmation sets the flag, so a flag still set when no stream ran is
    // the same request and must not be swallowed by the block upload, which
    // clears it.
    if (transfer_abort_requested) return false;
    return blocks();
}

}  // namespace

bool downnef_local_file(const std::string& local_path, const std::string& destination,
                        const std::string& permission, TextReceiver& status,
                        ProgressUpdate& progress) {
    LocalFileSource source(local_path);
    return downnef_file(source, destination, permission, status, progress);
}

bool downnef_package_file(const std::string& package_path, const std::string& key,
                          const std::string& entry, const std::string& destination,
                          const std::string& permission, TextReceiver& status,
                          ProgressUpdate& progress) {
    PackageEntrySource source(package_path, key, entry);
    return downnef_file(source, destination, permission, status, progress);
}

bool send_local_file(bool allow_stream, const std::string& local_path,
                     const std::string& destination, const std::string& permission,
                     TextReceiver& status, ProgressUpdate& progress, bool old_controller) {
    return send_file(
        allow_stream,
        [&] { return downnef_local_file(local_path, destination, permission, status, progress); },
        [&] {
            return download_local_file(local_path, destination, permission, status, progress,
                                       old_controller);
        });
}

bool send_package_file(bool allow_stream, const std::string& package_path, const std::string& key,
                       const std::string& entry, const std::string& destination,
                       const std::string& permission, TextReceiver& status,
                       ProgressUpdate& progress, bool old_controller) {
    return send_file(
        allow_stream,
        [&] {
            return downnef_package_file(package_path, key, entry, destination, permission, status,
                                        progress);
        },
        [&] {
            return download_package_file(package_path, key, entry, destination, permission, status,
                                         progress, old_controller);
        });
}
