// The one progress report of every upload, and the progress text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace link_test {
namespace {

// Progress sink that keeps every call in the same log as the status sink.
class RecordingProgress final : public ProgressUpdate {
  public:
    // Writes into the status sink's log, so a test can see the order of status calls and progress
    // updates.
    explicit RecordingProgress(std::vector<std::string>& log) : log_(log) {}
    void Update(double current_fraction, double kib_done, double kib_total) override {
        log_.push_back("update");
        updates.push_back({current_fraction, kib_done, kib_total});
    }
    // Records the figures it was asked about and returns them as text. std::to_string prints six
    // decimals, for example "text 0.250000/1.000000".
    std::string ProgressText(double current_fraction, double kib_done, double kib_total) override {
        asked.push_back({current_fraction, kib_done, kib_total});
        return "text " + std::to_string(kib_done) + "/" + std::to_string(kib_total);
    }
    struct Figures {
        double fraction, done, total;
    };
    std::vector<Figures> updates;
    std::vector<Figures> asked;

  private:
    std::vector<std::string>& log_;
};

TEST(ProgressReportTest, StartsAsAFreshSinkAndShowsTheTextInBlack) {
    RecordingStatus status;
    RecordingProgress progress(status.calls);
    // A fresh sink covers the whole job as one step (total 1, base 0, step 1) and starts at 0.
    EXPECT_EQ(progress.total, 1.0);
    EXPECT_EQ(progress.base, 0.0);
    EXPECT_EQ(progress.step, 1.0);
    EXPECT_EQ(progress.current, 0.0);

    status.SetColor(color_red);
    status.calls.clear();
    // The colour is set to red beforehand, so the "color 0" that opens the report shows that the
    // report resets it. After that comes one update and then the status text built from the same
    // figures.
    report_progress(status, progress, 0.25);
    const std::string text = "text " + std::to_string(0.25) + "/" + std::to_string(1.0);
    EXPECT_EQ(status.calls, (std::vector<std::string>{"color 0", "update", "text " + text}));
    EXPECT_EQ(progress.current, 0.25);
    ASSERT_EQ(progress.updates.size(), 1u);
    EXPECT_EQ(progress.updates[0].done, 0.25);
    EXPECT_EQ(progress.updates[0].total, 1.0);
}

TEST(ProgressReportTest, PlacesTheFractionInItsStepOfTheWhole) {
    struct Case {
        const char* what;
        double total, base, step, fraction;
        double current;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // current is base plus step times the fraction clamped to 0..1. For example, 0.5 + 0.25 * 0.5
    // = 0.625, and KiB done is 400 * 0.625 = 250. Fractions of 1.7, -0.3 and NaN clamp to 1, 0 and
    // 0. A total of 0 still moves current but gives 0 KiB done.
    const Case cases[] = {
        {"middle of a later step", 400.0, 0.5, 0.25, 0.5, 0.625},
        {"end of the step", 400.0, 0.5, 0.25, 1.0, 0.75},
        {"more pieces than counted shows as 1", 400.0, 0.5, 0.25, 1.7, 0.75},
        {"negative shows as 0", 400.0, 0.5, 0.25, -0.3, 0.5},
        {"not a number shows as 0", 400.0, 0.5, 0.25, nan, 0.5},
        {"total 0 gives 0 KiB done", 0.0, 0.0, 1.0, 0.8, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStatus status;
        RecordingProgress progress(status.calls);
        progress.total = c.total;
        progress.base = c.base;
        progress.step = c.step;
        report_progress(status, progress, c.fraction);
        EXPECT_DOUBLE_EQ(progress.current, c.current);
        ASSERT_EQ(progress.updates.size(), 1u);
        EXPECT_DOUBLE_EQ(progress.updates[0].fraction, c.current);
        EXPECT_DOUBLE_EQ(progress.updates[0].done, c.total * c.current);
        EXPECT_DOUBLE_EQ(progress.updates[0].total, c.total);
        // The status line shows the text of the same figures.
        ASSERT_EQ(progress.asked.size(), 1u);
        EXPECT_DOUBLE_EQ(progress.asked[0].done, c.total * c.current);
    }
}

TEST(ProgressTextTest, AsksTheSinkForTheTextOfItsCurrentFraction) {
    std::vector<std::string> log;
    RecordingProgress progress(log);
    progress.total = 512.0;
    // With nothing reported yet, the text uses current 0 and the sink's total of 512.
    EXPECT_EQ(get_progress_text(progress),
              "text " + std::to_string(0.0) + "/" + std::to_string(512.0));
    // Setting current directly shows that the text is computed from the sink's stored fraction. At
    // 0.5 of 512 that is 256 KiB. No update is sent and nothing is logged.
    progress.current = 0.5;
    get_progress_text(progress);
    ASSERT_EQ(progress.asked.size(), 2u);
    EXPECT_EQ(progress.asked[1].fraction, 0.5);
    EXPECT_EQ(progress.asked[1].done, 256.0);
    EXPECT_EQ(progress.asked[1].total, 512.0);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace link_test
