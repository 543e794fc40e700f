#include "failing_input_files.h"

#include <algorithm>
#include <ios>
#include <iterator>
#include <streambuf>
#include <utility>

namespace platform::testing {
namespace {

// Hands out the bytes in small pieces, as a file is read block by block, and
// throws at the first piece past the limit; the stream turns that into its
// badbit, as it does for a failed read of a real file.
class FailingBuffer final : public std::streambuf {
  public:
    FailingBuffer(std::string bytes, std::size_t readable)
        : bytes_(std::move(bytes)), readable_(std::min(readable, bytes_.size())) {}

  protected:
    int_type underflow() override {
        if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::size_t at = gptr() == nullptr ? 0 : static_cast<std::size_t>(egptr() - eback());
        if (at >= readable_) throw std::ios_base::failure("read error");
        const std::size_t piece = std::min(piece_size, readable_ - at);
        setg(bytes_.data(), bytes_.data() + at, bytes_.data() + at + piece);
        return traits_type::to_int_type(*gptr());
    }

  private:
    static constexpr std::size_t piece_size = 64;
    std::string bytes_;
    std::size_t readable_;
};

class FailingStream final : public std::istream {
  public:
    FailingStream(std::string bytes, std::size_t readable)
        : std::istream(nullptr), buffer_(std::move(bytes), readable) {
        rdbuf(&buffer_);
    }

  private:
    FailingBuffer buffer_;
};

}  // namespace

FailingInputFiles::FailingInputFiles(std::string failing_path, std::size_t readable_bytes)
    : failing_path_(std::move(failing_path)),
      readable_bytes_(readable_bytes),
      previous_(&input_files()) {
    set_input_files(this);
}

FailingInputFiles::~FailingInputFiles() {
    set_input_files(previous_);
}

std::unique_ptr<std::istream> FailingInputFiles::open(const std::string& path) {
    std::unique_ptr<std::istream> file = previous_->open(path);
    if (!file || path != failing_path_) return file;
    std::string bytes{std::istreambuf_iterator<char>(*file), std::istreambuf_iterator<char>()};
    return std::make_unique<FailingStream>(std::move(bytes), readable_bytes_);
}

}  // namespace platform::testing
