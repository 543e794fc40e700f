#pragma once
// The command-channel upload: a file written with ordinary text commands on the
// command link, in blocks of 10240 bytes sent as escaped chunks of 512 bytes,
// each block checked by the file's size on the controller and sent again, after
// cutting the file back, when the size is wrong.

#include <cstdint>
#include <span>
#include <string>

// Escapes chunk bytes so that they can stand inside a command: the text holds
// no zero byte, '#', ':' or ','. '^' is the escape character.
std::string escape_command_text(std::span<const std::uint8_t> bytes);

// The decimal text of a number, as "%d" writes it.
std::string int_to_string(int value);

class TextReceiver;
class ProgressUpdate;

// Writes one chunk with ":downlem": first marks the chunk at file offset 0,
// which starts the file; later chunks are appended. True when answered '1'.
bool send_downlem_chunk(std::span<const std::uint8_t> chunk, const std::string& destination,
                        bool first);
// True when the controller's size of the file equals offset + the block's length.
bool check_remote_file_size(std::span<const std::uint8_t> block, const std::string& destination,
                            std::uint32_t offset);
// Cuts the file on the controller back to size bytes; true when answered '1'.
bool truncate_remote_file(const std::string& destination, std::uint32_t size);
// Sends the block in 512-byte chunks and checks the file's size; on a refused
// chunk or a wrong size the file is cut back to offset and the whole block
// sent again, in all at most tries times.
bool write_remote_data_verified(std::span<const std::uint8_t> block, const std::string& destination,
                                std::uint32_t offset, int tries);

// The permission (empty for none) is applied to the destination after a
// successful upload.
bool downlem_local_file(const std::string& local_path, const std::string& destination,
                        const std::string& permission, TextReceiver& status,
                        ProgressUpdate& progress);
bool downlem_package_file(const std::string& package_path, const std::string& key,
                          const std::string& entry, const std::string& destination,
                          const std::string& permission, TextReceiver& status,
                          ProgressUpdate& progress);
