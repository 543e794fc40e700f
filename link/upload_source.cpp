/*
 * Gives uploads one read interface over either a local file opened through C stdio or a firmware
 * package entry read through a keyed package reader. Callers open, take the size, read or seek,
 * then close; the local source also closes itself when destroyed.
 */
#include "link/upload_source.h"

#include <cstdio>
#include <utility>

#include "link/filepacker_reader.h"
#include "platform/file_info.h"

LocalFileSource::LocalFileSource(std::string path) : path_(std::move(path)) {}

LocalFileSource::~LocalFileSource() {
    close();
}

bool LocalFileSource::open() {
    // Drops any handle from an earlier open, so a failed open leaves the source closed.
    close();
    // A folder opens for reading here but yields no bytes and no true size:
    // it would go up as an empty file and be reported as sent.
    if (platform::file_attributes(path_).directory) return false;
    file_.reset(std::fopen(path_.c_str(), "rb"));
    return file_ != nullptr;
}

std::uint32_t LocalFileSource::size() {
    // Measures by seeking to the end and back, so the read position returns to the start; a closed
    // source or a failed seek gives 0.
    if (file_ == nullptr || std::fseek(file_.get(), 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file_.get());
    std::fseek(file_.get(), 0, SEEK_SET);
    return end > 0 ? static_cast<std::uint32_t>(end) : 0;
}

bool LocalFileSource::seek(std::uint32_t position) {
    return file_ != nullptr && std::fseek(file_.get(), static_cast<long>(position), SEEK_SET) == 0;
}

std::uint32_t LocalFileSource::read(void* buffer, std::uint32_t count) {
    if (file_ == nullptr) return 0;
    // Fewer than count bytes means end of file or an error.
    return static_cast<std::uint32_t>(std::fread(buffer, 1, count, file_.get()));
}

void LocalFileSource::close() {
    file_.reset();
}

PackageEntrySource::PackageEntrySource(std::string package_path, const std::string& key,
                                       std::string entry)
    : package_path_(std::move(package_path)),
      entry_(std::move(entry)),
      reader_(std::make_unique<filepacker_reader_class>(key)) {}

PackageEntrySource::~PackageEntrySource() = default;

bool PackageEntrySource::open() {
    // Success is judged by the reader's state after the call.
    reader_->open_binary(package_path_, entry_);
    return reader_->is_open();
}

std::uint32_t PackageEntrySource::size() {
    return reader_->size();
}

bool PackageEntrySource::seek(std::uint32_t position) {
    return reader_->seek(position);
}

std::uint32_t PackageEntrySource::read(void* buffer, std::uint32_t count) {
    return reader_->read(buffer, count);
}

void PackageEntrySource::close() {
    reader_->close();
}
