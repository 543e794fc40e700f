#pragma once
// Repaints of what changes with progress, kept to the screen's rate. An
// upload reports every KiB, far more often than a screen shows frames (about
// 60 a second), and drawing each report cost more than the upload itself. A
// change is drawn at once when frame_ms have passed since the last drawing;
// otherwise it waits and is drawn on the first pump once they have. No thread
// and no timer: the pumps of the waits do it.

#include <cstdint>
#include <functional>
#include <utility>

inline constexpr std::uint32_t frame_ms = 16;

class ScreenRate {
  public:
    // draw shows whatever waits to be drawn.
    explicit ScreenRate(std::function<void()> draw) : draw_(std::move(draw)) {}
    ~ScreenRate();
    ScreenRate(const ScreenRate&) = delete;
    ScreenRate& operator=(const ScreenRate&) = delete;

    // Something that changes with progress waits to be drawn.
    void changed();
    // Draws what waits now, if anything: before a text that is not progress,
    // and at the end of a run.
    void flush();

  private:
    std::function<void()> draw_;
    bool waiting_ = false;
    bool drawn_ = false;
    std::uint32_t last_draw_ = 0;

    void draw();
    static void flush_deferred(void* self);
};
