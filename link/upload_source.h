#pragma once
// Where an upload takes its bytes from: a file on the PC or an entry of the
// firmware package. Each upload protocol has one body that reads through this
// interface, so the two entry points of a protocol differ only in the source.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_handle.h"

class filepacker_reader_class;

class UploadSource {
  public:
    UploadSource() = default;
    virtual ~UploadSource() = default;
    // A source holds an open file or package reader: it is never copied.
    UploadSource(const UploadSource&) = delete;
    UploadSource& operator=(const UploadSource&) = delete;

    // False when the file or the entry cannot be opened.
    virtual bool open() = 0;
    // Size in bytes of the open source.
    virtual std::uint32_t size() = 0;
    // Moves the read position; false when it cannot be moved there.
    virtual bool seek(std::uint32_t position) = 0;
    // Bytes read from the read position, at most count.
    virtual std::uint32_t read(void* buffer, std::uint32_t count) = 0;
    // Closing a closed source does nothing.
    virtual void close() = 0;
};

// A file on the PC, read in binary mode.
class LocalFileSource final : public UploadSource {
  public:
    explicit LocalFileSource(std::string path);
    ~LocalFileSource() override;

    bool open() override;
    std::uint32_t size() override;
    bool seek(std::uint32_t position) override;
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    void close() override;

  private:
    std::string path_;
    platform::file_handle file_;
};

// An entry of a firmware package, unscrambled with the key.
class PackageEntrySource final : public UploadSource {
  public:
    PackageEntrySource(std::string package_path, const std::string& key, std::string entry);
    ~PackageEntrySource() override;

    bool open() override;
    std::uint32_t size() override;
    bool seek(std::uint32_t position) override;
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    void close() override;

  private:
    std::string package_path_;
    std::string entry_;
    std::unique_ptr<filepacker_reader_class> reader_;
};
