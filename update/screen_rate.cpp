/*
 * Throttles drawing: a change draws at once or is deferred to the pump until frame_ms have passed,
 * and each drawing clears the wait and any deferral.
 */
#include "update/screen_rate.h"

#include "platform/clock.h"

ScreenRate::~ScreenRate() {
    platform::cancel_deferred(this);
}

void ScreenRate::changed() {
    waiting_ = true;
    if (!drawn_ || platform::tick_count() - last_draw_ >= frame_ms) {
        draw();
        return;
    }
    // Example: drawn at tick 100 and changed at 110, so 10 < 16 and flush_deferred is queued for
    // tick 116.
    platform::defer_to_pump(last_draw_ + frame_ms, &ScreenRate::flush_deferred, this);
}

void ScreenRate::flush() {
    if (waiting_) draw();
}

void ScreenRate::draw() {
    platform::cancel_deferred(this);
    waiting_ = false;
    drawn_ = true;
    last_draw_ = platform::tick_count();
    draw_();
}

void ScreenRate::flush_deferred(void* self) {
    static_cast<ScreenRate*>(self)->flush();
}
