#pragma once
// What the tests against the stand-in do on the program's side of the open
// link, whether the stand-in runs on the fakes or as its own program.

#include <QTemporaryDir>

#include <cstddef>
#include <fstream>
#include <random>
#include <string>

#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "link/command_channel_upload.h"
#include "link/sinks.h"
#include "link/stream_upload.h"

namespace link_test {

// One command and its reply.
inline std::string ask(const char* command) {
    char reply[257];
    purge_input();
    if (!send_text(command, 5000)) return "(not sent)";
    read_reply(reply, '#', 256, 5000);
    return reply;
}

enum class Protocol { Block, Stream, CommandChannel };

// A file of the PC sent to destination by one protocol; the block protocol
// as to a controller from 2.9.9 on.
inline bool upload_local_file(Protocol protocol, const std::string& path,
                              const std::string& destination, const std::string& permission,
                              TextReceiver& status, ProgressUpdate& progress) {
    switch (protocol) {
        case Protocol::Block:
            return download_local_file(path, destination, permission, status, progress, false);
        case Protocol::Stream:
            return downnef_local_file(path, destination, permission, status, progress);
        case Protocol::CommandChannel:
            return downlem_local_file(path, destination, permission, status, progress);
    }
    return false;
}

// Writes size bytes drawn from seed to "upload.bin" in folder; contents gets
// the bytes. Gives the file's path.
inline std::string write_random_upload(const QTemporaryDir& folder, std::size_t size, unsigned seed,
                                       std::string& contents) {
    std::mt19937 random(seed);
    contents.resize(size);
    for (char& c : contents) c = static_cast<char>(random());
    const std::string path = folder.filePath("upload.bin").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(contents.data(), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace link_test
