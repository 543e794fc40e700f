// The main window's status line and progress bar as every upload drives
// them, one report per 1 KiB piece: only what changed on screen is repainted,
// and what changes with progress no more than once per frame, on the fake
// clock; any other text is shown at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <map>
#include <memory>

#include "link/sinks.h"
#include "platform/clock.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "update/UpdaterMain.h"
#include "update/screen_rate.h"
#include "work_folder_test.h"

namespace {

// Counts the paint and palette events each watched widget receives.
class EventCounter final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        if (event->type() == QEvent::PaletteChange) ++palette_changes[watched];
        return false;
    }
    std::map<QObject*, int> paints;
    std::map<QObject*, int> palette_changes;
};

class StatusLineTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        clock.pump_qt_events = true;
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        form->PageControl1->setCurrentIndex(4);
        QApplication::processEvents();
        form->Label4->installEventFilter(&counter);
        form->ProgressBar1->installEventFilter(&counter);
        progress_gauge->total = 1000.0;
        progress_gauge->base = 0.0;
        progress_gauge->step = 1.0;
    }
    void TearDown() override {
        form.reset();
        WorkFolderTest::TearDown();
    }
    // Reports fraction as an upload does, then lets the window catch up: a
    // frame later, with a pump.
    void report(double fraction) {
        report_progress(*status_receiver, *progress_gauge, fraction);
        clock.advance(frame_ms);
        platform::process_messages();
    }
    int label_paints() { return counter.paints[form->Label4]; }
    int bar_paints() { return counter.paints[form->ProgressBar1]; }

    platform::testing::FakeClock clock;
    platform::testing::FakeSerialSystem serial;
    std::unique_ptr<TForm1> form;
    EventCounter counter;
};

TEST_F(StatusLineTest, AReportThatChangesNothingOnScreenRepaintsNothing) {
    report(0.100);
    const int label = label_paints();
    const int bar = bar_paints();
    ASSERT_GE(label, 1);
    EXPECT_EQ(form->Label4->text(), "Uploaded 100KB of 1000KB");
    EXPECT_EQ(form->ProgressBar1->value(), 10);

    // Less than 1 KiB further: the same text and the same bar.
    report(0.1004);
    EXPECT_EQ(label_paints(), label);
    EXPECT_EQ(bar_paints(), bar);
    EXPECT_EQ(counter.palette_changes[form->Label4], 0);

    // The next KiB changes the text only.
    report(0.101);
    EXPECT_EQ(form->Label4->text(), "Uploaded 101KB of 1000KB");
    EXPECT_EQ(label_paints(), label + 1);
    EXPECT_EQ(bar_paints(), bar);
}

TEST_F(StatusLineTest, AChangedTextIsShownAtOnceAndAChangedColourStillApplies) {
    status_receiver->SetText("Connecting...\n");
    // Redrawn before any pump.
    EXPECT_EQ(label_paints(), 1);
    status_receiver->SetText("Connecting...\n");
    QApplication::processEvents();
    EXPECT_EQ(label_paints(), 1);

    status_receiver->SetColor(color_red);
    EXPECT_EQ(form->Label4->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(counter.palette_changes[form->Label4], 1);
    status_receiver->SetColor(color_red);
    EXPECT_EQ(counter.palette_changes[form->Label4], 1);
    status_receiver->SetColor(color_black);
    EXPECT_EQ(form->Label4->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

// An upload of 1000 KiB reporting each KiB a millisecond apart: the status
// line and the bar are drawn at most once per frame, the last text within a
// frame of its report; a text that is not progress is shown at once and no
// held progress comes back over it.
TEST_F(StatusLineTest, ProgressIsDrawnAtScreenRateAndOtherTextsAtOnce) {
    for (int kib = 1; kib <= 1000; ++kib) {
        report_progress(*status_receiver, *progress_gauge, kib / 1000.0);
    }
    const std::uint32_t last_report = platform::tick_count();
    // One pump a report, each a millisecond: about 63 frames.
    EXPECT_LE(label_paints(), 1000 / static_cast<int>(frame_ms) + 2);
    EXPECT_GE(label_paints(), 1000 / static_cast<int>(frame_ms) - 2);
    EXPECT_LE(bar_paints(), 1000 / static_cast<int>(frame_ms) + 2);
    while (form->Label4->text() != "Uploaded 1000KB of 1000KB" &&
           platform::tick_count() - last_report <= frame_ms) {
        platform::process_messages();
    }
    EXPECT_EQ(form->Label4->text(), "Uploaded 1000KB of 1000KB");
    EXPECT_EQ(form->ProgressBar1->value(), 100);

    // A report held back, then at once a phase: the phase is on screen before
    // any pump, and stays there.
    progress_gauge->base = 0.0;
    report_progress(*status_receiver, *progress_gauge, 0.5);
    status_receiver->SetColor(color_blue);
    const int paints = label_paints();
    status_receiver->SetText("Installing...\n");
    EXPECT_GT(label_paints(), paints);
    EXPECT_EQ(form->Label4->text(), "Installing...\n");
    EXPECT_EQ(form->ProgressBar1->value(), 50);
    clock.advance(2 * frame_ms);
    platform::process_messages();
    EXPECT_EQ(form->Label4->text(), "Installing...\n");
}

// The end of a run draws what progress is held at once.
TEST_F(StatusLineTest, TheEndOfARunDrawsTheHeldProgress) {
    report_progress(*status_receiver, *progress_gauge, 0.25);
    report_progress(*status_receiver, *progress_gauge, 0.5);
    EXPECT_NE(form->Label4->text(), "Uploaded 500KB of 1000KB");
    flush_progress_drawing();
    EXPECT_EQ(form->Label4->text(), "Uploaded 500KB of 1000KB");
    EXPECT_EQ(form->ProgressBar1->value(), 50);
}

}  // namespace
