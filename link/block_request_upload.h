#pragma once
// The block-request upload: after "#:DOWNLOAD#" the controller asks for the
// destination name (block 0) and then for the file's 1024-byte blocks by
// number, each request and answer in a CRC-32 checked frame, until it declares
// the end ('E') or aborts ('A'). Works on a serial link and on the LAN.

#include <cstdint>
#include <string>
#include <vector>

#include "link/transfer_abort.h"

class TextReceiver;
class ProgressUpdate;

// Largest payload a request frame may announce.
inline constexpr std::uint32_t max_request_payload = 1028;
// Consecutive 3-second request windows without a valid frame after which the
// upload gives up: a controller that falls silent on a serial link could
// otherwise keep the program waiting for ever, since nothing there can set
// transfer_abort_requested while no request is answered.
inline constexpr int max_silent_request_windows = 10;

// A request frame with a valid length and CRC arrived within 3000 ms; frame
// holds the decoded record.
bool receive_request_frame(std::vector<std::uint8_t>& frame);

// The permission (empty for none) is applied to the destination after a
// successful upload. old_controller: the controller's firmware is older than
// 2.9.9 and expects five payload bytes in the answer for a block without data.
bool download_local_file(const std::string& local_path, const std::string& destination,
                         const std::string& permission, TextReceiver& status,
                         ProgressUpdate& progress, bool old_controller);
bool download_package_file(const std::string& package_path, const std::string& key,
                           const std::string& entry, const std::string& destination,
                           const std::string& permission, TextReceiver& status,
                           ProgressUpdate& progress, bool old_controller);
