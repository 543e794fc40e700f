#include "line_reader.h"

#include <string_view>

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// Room beyond the limit for the byte-order mark, the CR before the LF and the
// NUL that getline stores: a line of exactly the limit still fits.
constexpr std::size_t spare_room = byte_order_mark.size() + 2;

}  // namespace

TextLineReader::TextLineReader(std::istream& in, std::size_t longest)
    : in_(in), longest_(longest), buffer_(longest + spare_room, '\0') {}

bool TextLineReader::next(std::string& line) {
    if (stopped_) return false;
    const auto stop_with = [this](Stop why) {
        stopped_ = true;
        stop_ = why;
        return false;
    };
    in_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    // A read error sets badbit: what was read before it is no line to use.
    if (in_.bad()) return stop_with(Stop::read_error);
    // getline counts the LF it took; without one the line stopped at the end
    // of the file, or filled the buffer (failbit without eofbit).
    const auto count = static_cast<std::size_t>(in_.gcount());
    const bool ended = !in_.eof() && !in_.fail();
    if (!ended && !in_.eof()) {
        ++line_number_;
        return stop_with(Stop::too_long);
    }
    std::string_view text(buffer_.data(), ended ? count - 1 : count);
    if (line_number_ == 0 && text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    // Nothing left, or nothing but the byte-order mark.
    if (text.empty() && !ended) return stop_with(Stop::end_of_file);
    ++line_number_;
    if (ended && text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() > longest_) return stop_with(Stop::too_long);
    ended_ = ended;
    line.assign(text);
    return true;
}
