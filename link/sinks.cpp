/*
 * Shows upload progress. The fraction of the current step is clamped to 0..1, mapped into the
 * overall progress as base + fraction * step, passed to the progress sink and echoed as black
 * status text.
 */
#include "sinks.h"

#include <cmath>

std::string get_progress_text(ProgressUpdate& progress) {
    return progress.ProgressText(progress.current, progress.total * progress.current,
                                 progress.total);
}

void report_progress(TextReceiver& status, ProgressUpdate& progress, double fraction) {
    status.SetColor(color_black);
    if (std::isnan(fraction) || fraction < 0.0) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    progress.current = fraction * progress.step + progress.base;
    progress.Update(progress.current, progress.total * progress.current, progress.total);
    status.SetText(get_progress_text(progress));
}
