#pragma once
// Reads a text file line by line, the one way every import of the program
// does: a UTF-8 byte-order mark at the start of the file is passed over, a
// line ends at LF and a CR right before the LF is not part of it, a line may
// stop at the end of the file without a line end, and reading stops at a line
// longer than the caller's limit (a file without line ends, or not text at
// all) and at a read error, each told apart from the end of the file.

#include <cstddef>
#include <istream>
#include <string>

class TextLineReader {
  public:
    // Why next() gave no line.
    enum class Stop { end_of_file, too_long, read_error };

    // Lines of at most longest characters, line end not counted.
    TextLineReader(std::istream& in, std::size_t longest);

    // The next line without its line end; false when reading has stopped.
    bool next(std::string& line);

    // Whether the line just read ended in a line end; false for a last line
    // that stops at the end of the file.
    bool ended() const { return ended_; }
    // The number of the line just read or, after a stop at a line, of that
    // line; counted from 1.
    long line_number() const { return line_number_; }
    // Why reading stopped; meaningful once next() has returned false.
    Stop stop() const { return stop_; }

  private:
    std::istream& in_;
    std::size_t longest_;
    std::string buffer_;
    long line_number_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    Stop stop_ = Stop::end_of_file;
};
