#pragma once
// Reader of the firmware package: one named entry at a time, like a read-only
// file stream restricted to that entry. Every byte of the package is stored
// XOR its offset (mod 256) XOR the key byte at that offset (mod key length).
//
// Layout, from the first byte to the end of the file, entry after entry:
//   name (n >= 1 bytes, no 0 byte) | 0 byte | size (u32 little-endian) | data
// An empty name (a 0 byte where a name would start) also ends the list.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_handle.h"

// The package beside the program, and the key every open of it uses.
inline constexpr char package_file_name[] = "data.dat";
std::string package_key();

class filepacker_reader_class {
  public:
    explicit filepacker_reader_class(std::string key = {});
    ~filepacker_reader_class();
    filepacker_reader_class(const filepacker_reader_class&) = delete;
    filepacker_reader_class& operator=(const filepacker_reader_class&) = delete;

    bool open_text(const std::string& package_path, const std::string& entry_name);
    bool open_binary(const std::string& package_path, const std::string& entry_name);
    bool is_open() const;
    std::uint32_t size() const;
    // Positions count from the entry's start; the entry size itself is allowed.
    bool seek(std::uint32_t position);
    std::uint32_t read(void* buffer, std::uint32_t count);
    // A line with its LF (if any) and a NUL after it; a line longer than
    // buffer_size - 1 bytes comes in pieces. Text mode reads CR LF and a lone
    // CR as LF. Nothing (nullptr) at the end of the entry or on a read error.
    char* read_line(char* buffer, int buffer_size);
    bool eof() const;
    void close();

    // XORs count bytes that stand at file offset `offset`; its own inverse.
    // The package writer uses it too, so both sides scramble alike.
    static void scramble(const std::string& key, std::uint32_t key_length, std::uint8_t* bytes,
                         std::uint32_t count, std::uint64_t offset);

  private:
    bool open(const std::string& package_path, const std::string& entry_name);
    bool find_entry(const std::string& name);
    std::string read_entry_name();
    std::uint32_t read_u32();
    std::uint32_t read_raw(void* buffer, std::uint32_t count);
    static std::uint32_t read_unscrambled(std::FILE* stream, const std::string& key,
                                          std::uint32_t key_length, void* buffer,
                                          std::uint32_t count);
    int get_char();
    void unget_char();
    std::uint32_t remaining() const;

    std::uint32_t entry_start_ = 0;
    std::uint32_t entry_size_ = 0;
    std::uint32_t read_position_ = 0;
    bool end_reached_ = false;
    bool read_error_ = false;
    bool text_mode_ = false;
    platform::file_handle package_stream_;
    std::string key_;
    std::uint32_t key_length_ = 0;
};

// Size of one entry of a package in bytes, or -1 when the package or the
// entry cannot be opened.
std::int64_t get_package_file_size(const std::string& package_path, const std::string& key,
                                   const std::string& entry_name);
