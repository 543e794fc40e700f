// The main window's status line and progress bar as every upload drives
// them, one report per 1 KiB piece: only what changed on screen is repainted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <map>
#include <memory>

#include "link/sinks.h"
#include "platform/testing/fake_serial_port.h"
#include "update/UpdaterMain.h"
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
    // Reports fraction as an upload does, then lets the window catch up.
    void report(double fraction) {
        report_progress(*status_receiver, *progress_gauge, fraction);
        QApplication::processEvents();
    }
    int label_paints() { return counter.paints[form->Label4]; }
    int bar_paints() { return counter.paints[form->ProgressBar1]; }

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

}  // namespace
