#pragma once
// The two ways the link and the uploads talk to the user without touching a
// window: a status line (colour and text) and a progress display. The main
// window implements both and lends them to each operation for one call.

#include <cstdint>
#include <string>

// A colour as 0x00BBGGRR.
using TColor = std::uint32_t;

inline constexpr TColor color_black = 0x000000;
inline constexpr TColor color_green = 0x008000;
inline constexpr TColor color_red = 0x0000FF;
inline constexpr TColor color_blue = 0xFF0000;

class TextReceiver {
  public:
    TextReceiver() = default;
    virtual ~TextReceiver() = default;
    // Colour of the text shown from now on.
    virtual void SetColor(TColor color) = 0;
    // Shows text in place of the previous one.
    virtual void SetText(std::string text) = 0;
    // Back to black and an empty text.
    virtual void Clear() = 0;
};

// The update procedures set total, base and step between uploads; the
// uploads write only current.
class ProgressUpdate {
  public:
    ProgressUpdate() = default;

    double total = 1.0;    // size of the whole operation in KiB
    double base = 0.0;     // fraction of the whole finished by earlier steps
    double step = 1.0;     // fraction of the whole that the current step covers
    double current = 0.0;  // fraction of the whole shown now

    virtual void Update(double current_fraction, double kib_done, double kib_total) = 0;
    virtual std::string ProgressText(double current_fraction, double kib_done,
                                     double kib_total) = 0;

  protected:
    // Never deleted through this interface: the sink lives as long as its owner.
    ~ProgressUpdate() = default;
};

// The sink's own text for its current fraction.
std::string get_progress_text(ProgressUpdate& progress);

// The one way every upload reports that it has passed on a piece of its file:
// fraction is the part of the current step done (clamped to 0..1, NaN as 0).
void report_progress(TextReceiver& status, ProgressUpdate& progress, double fraction);
