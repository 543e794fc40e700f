#pragma once
// What the three catalogue windows do alike about their files: a file that
// cannot be read whole is shown as far as it can be read and is written over
// only after the user has said so; a save that fails is said, naming the
// file; and the file is read once when a window opens, not twice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The user's say on a catalogue file that cannot be read whole.
class DamagedFileConsent {
  public:
    // Whether the window goes on with the count records (what: "comets",
    // "asteroids", "satellites") that could be read from file. The user is
    // asked once for each state of the file: the activations that follow
    // the answer find the same file and get the same answer.
    bool go_on(const std::string& file, const char* what, std::size_t count);
    // Forgets the answer: a window shown anew asks again.
    void forget();

  private:
    struct Stamp {
        std::int64_t size;
        std::uint64_t written;
        bool operator==(const Stamp&) const = default;
    };
    struct Answer {
        Stamp file;
        bool go_on;
    };
    std::optional<Answer> answer_;
};

// Says that file could not be saved and keeps its former content.
void say_save_failed(const std::string& file);

// A window reads its file when it is shown, since a desktop without a window
// manager may never activate it; the activation that comes with the showing
// then finds nothing new to read.
class ReadAtShowing {
  public:
    // The window has been shown and its file read.
    void shown() { read_at_showing_ = true; }
    // Whether an activation reads the file.
    bool on_activation() { return !std::exchange(read_at_showing_, false); }

  private:
    bool read_at_showing_ = false;
};
