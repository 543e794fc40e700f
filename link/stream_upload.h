#pragma once
// The stream upload and the upload dispatch. Newer controllers take a file as
// a raw stream on the data channel (TCP 3494) after a short handshake on the
// command link and confirm it with "Downloaded#". The dispatchers try the
// stream while it is allowed and otherwise, or after it failed, send the file
// with the block-request upload.

#include <string>

class TextReceiver;
class ProgressUpdate;

// True at start. Goes false for the rest of the run when a dispatcher is told
// not to stream or when a stream upload fails; nothing sets it back.
extern bool fast_transfer_allowed;

// allow_stream: the controller's firmware accepts the stream. old_controller
// is handed to the block-request upload.
bool send_local_file(bool allow_stream, const std::string& local_path,
                     const std::string& destination, const std::string& permission,
                     TextReceiver& status, ProgressUpdate& progress, bool old_controller);
bool send_package_file(bool allow_stream, const std::string& package_path, const std::string& key,
                       const std::string& entry, const std::string& destination,
                       const std::string& permission, TextReceiver& status,
                       ProgressUpdate& progress, bool old_controller);

bool downnef_local_file(const std::string& local_path, const std::string& destination,
                        const std::string& permission, TextReceiver& status,
                        ProgressUpdate& progress);
bool downnef_package_file(const std::string& package_path, const std::string& key,
                          const std::string& entry, const std::string& destination,
                          const std::string& permission, TextReceiver& status,
                          ProgressUpdate& progress);
