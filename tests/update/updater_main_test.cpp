// The main window under the offscreen platform: wizard navigation and page
// tags, stored settings, the satellite warning of "Next >", the status labels,
// the two sinks and the closing rule with the exit confirmation.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

#include "catalogues/asteroid_form.h"
#include "catalogues/comet_form.h"
#include "catalogues/satellites_form.h"
#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "platform/file_time.h"
#include "platform/settings.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "tools/package_writer.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"
#include "work_folder_test.h"

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::FakeClock;
using platform::testing::FakeSerialSystem;
using platform::testing::ScriptedDialogs;

namespace {

// Seven days in file-time ticks of 100 ns: 604800 s times 10,000,000.
constexpr std::uint64_t seven_days = 6048000000000ULL;
const QColor red(0xFF, 0, 0);

// The warning texts are compared exactly, line breaks included.
const char* const missing_satellites_text =
    "You have chosen to update the orbital parameters of satellites,\nbut none are available. "
    "Do you want to open the satellites orbits\nedit window to load new parameters from a "
    "suitable TLE elements file?\n";
const char* const old_satellites_text =
    "You have chosen to update the orbital parameters of satellites,\nbut the orbital elements "
    "available now appear to be more than\na week old. Do you want to open the satellites "
    "orbits\nedit window to load new parameters from a suitable TLE elements file?\n";

// Sets a file's last-write time to a file time.
void set_write_time(const QString& name, std::uint64_t file_time) {
    QFile file(name);
    // The file is opened first, as QFile::setFileTime needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::fromMSecsSinceEpoch(platform::unix_ms_from_file_time(file_time)),
        QFileDevice::FileModificationTime));
}

void write_file(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

template <typename T>
void put(QByteArray& bytes, T value) {
    // The raw bytes of the value are appended in host byte order, with no padding.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A small valid UTC data file whose last observation is the given date.
void write_user_utc(int year, int month, int day) {
    // Only the first date varies between calls. The rest is fixed content that a complete file
    // needs, and the cut-short file below shows what happens without it.
    QByteArray bytes("UTCBIN00");
    put<std::int32_t>(bytes, year);
    put<std::uint16_t>(bytes, static_cast<std::uint16_t>(month));
    put<std::uint16_t>(bytes, static_cast<std::uint16_t>(day));
    put<std::uint32_t>(bytes, 1);
    put<std::int32_t>(bytes, 2017);
    put<std::uint16_t>(bytes, 1);
    put<std::uint16_t>(bytes, 1);
    put<double>(bytes, 37.0);
    put<float>(bytes, 0.0F);
    put<float>(bytes, 0.0F);
    put<std::uint32_t>(bytes, 12);
    for (int i = 0; i < 12; ++i) {
        put<float>(bytes, 2000.0F + static_cast<float>(i));
        put<float>(bytes, 64.0F + static_cast<float>(i));
    }
    for (int i = 0; i < 3; ++i) put<double>(bytes, 0.0);
    write_file("user_utc.bin", bytes);
}

class MainWindowTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        // Stored settings are cleared before each test, so anything restored comes only from the
        // test's own writes.
        QSettings("Kestrion", "Updater").clear();
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
    }
    void TearDown() override {
        // The global pointers are cleared before the windows go. The child windows are destroyed
        // before form, since form's destruction would delete its children too and the unique_ptrs
        // would then delete them again.
        CloseQueryForm = nullptr;
        close_query.reset();
        SatellitesOrbits = nullptr;
        satellites.reset();
        form.reset();
        WorkFolderTest::TearDown();
    }

    // Builds and shows the windows as the program does, with these ports present.
    void start(std::initializer_list<const char*> ports) {
        // Ports are registered before the form exists, so the list it builds sees them.
        for (const char* port : ports) serial.line(port);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        satellites = std::make_unique<TSatellitesOrbits>(form.get());
        SatellitesOrbits = satellites.get();
        close_query = std::make_unique<TCloseQueryForm>(form.get());
        CloseQueryForm = close_query.get();
        form->show();
        // Called directly, because showing the window does not by itself activate it here.
        form->FormActivate();
    }

    void go_to_page(int index) {
        while (form->PageControl1->currentIndex() < index) {
            // A disabled "Next >" fails the test at once instead of looping forever.
            ASSERT_TRUE(form->Button3->isEnabled());
            form->Button3->click();
        }
    }

    // Closes the satellites window once it shows modally; true once it did.
    std::shared_ptr<bool> close_satellites_when_shown() {
        // A zero timer fires inside the modal loop of the satellites window, so it can see that
        // window shown and close it with Button6. The shared flag stays readable after the timer's
        // copy is gone.
        auto shown = std::make_shared<bool>(false);
        QTimer::singleShot(0, satellites.get(), [this, shown] {
            *shown = satellites->isVisible() && satellites->isModal();
            satellites->Button6->click();
        });
        return shown;
    }

    FakeSerialSystem serial;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TSatellitesOrbits> satellites;
    std::unique_ptr<TCloseQueryForm> close_query;
};

QColor text_color(const QWidget* w) {
    // This is the palette role that the status sink's SetColor and the age warnings change.
    return w->palette().color(QPalette::WindowText);
}

TEST_F(MainWindowTest, StartsOnTheWelcomePageWithTheInitialStates) {
    start({"ttyS0"});
    EXPECT_EQ(form->windowTitle(), "Kestrion control box update");
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form->PageControl1->tabBar()->isVisible());
    EXPECT_EQ(form->Label9->text(), "version 1.0");
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox5->isChecked());
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_EQ(form->Edit1->text(), "0.0.0.0");
    EXPECT_FALSE(form->Edit1->isEnabled());
    EXPECT_EQ(form->ComboBox1->count(), 1);
    EXPECT_EQ(form->ComboBox1->currentText(), "ttyS0");
    EXPECT_EQ(form->ComboBox2->currentText(), "115200");
    EXPECT_EQ(form->TabSheet2->property("Tag").toInt(), 1);
    // Image2 must hold a pixmap, not an empty frame.
    EXPECT_FALSE(form->Image2->pixmap().isNull()) << "the cabling page shows an empty frame";
    EXPECT_EQ(form->Label10->text().toStdString(),
              "Press \"Update Now\" to start.\r\n\r\nDuring the update process, please do not "
              "turn off the PC or the control box. If the transfer is interrupted, the scope "
              "can be rebooted with the backup firmware. In this case, please repeat the "
              "update procedure.\r.");
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
}

// A desktop without a window manager may never activate the window: the
// first showing alone must already apply the navigation rule and the labels.
TEST_F(MainWindowTest, TheFirstShowingSetsTheButtonsAndLabelsWithoutActivation) {
    write_file("satell.txt", "ISS\r\n");
    // Only show() is called, with no FormActivate, to cover a showing that never activates the
    // window.
    serial.line("ttyS0");
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->show();
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Label15->text().startsWith("Last modified: "));
}

TEST_F(MainWindowTest, NavigationFollowsThePageTags) {
    start({"ttyS0"});
    go_to_page(2);
    EXPECT_TRUE(form->Button4->isEnabled());
    // Unchecking CheckBox1 sets TabSheet4's tag to 0, which disables "Next >" on page 2 until
    // CheckBox3 is checked.
    form->CheckBox1->setChecked(false);
    EXPECT_EQ(form->TabSheet4->property("Tag").toInt(), 0);
    EXPECT_FALSE(form->Button3->isEnabled());
    form->CheckBox3->setChecked(true);
    EXPECT_TRUE(form->Button3->isEnabled());
    go_to_page(4);
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Button4->isEnabled());
    form->Button4->click();
    // "< Back" steps one page at a time and is disabled on the first page.
    EXPECT_EQ(form->PageControl1->currentIndex(), 3);
    form->Button4->click();
    form->Button4->click();
    form->Button4->click();
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form->Button4->isEnabled());
}

TEST_F(MainWindowTest, ChoosingAPortOrASpeedIsRemembered) {
    start({"ttyS0", "ttyS1"});
    form->ComboBox1->setCurrentIndex(1);
    // setCurrentIndex never emits activated, so the signal is emitted by hand as a user's choice
    // would.
    emit form->ComboBox1->activated(1);
    form->ComboBox2->setCurrentIndex(3);
    emit form->ComboBox2->activated(3);
    EXPECT_EQ(current_port_selection, 1);
    EXPECT_EQ(current_bps_selection, 3);
    form->RadioButton2->click();
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_FALSE(form->ComboBox2->isEnabled());
    EXPECT_TRUE(form->Edit1->isEnabled());
    form->Edit1->setText("192.168.1.20");
    // With exit allowed, close() goes through at once and stores the settings checked below.
    exit_allowed = true;
    form->close();
    EXPECT_EQ(platform::read_form_int("current_port_selection"), 1);
    EXPECT_EQ(platform::read_form_int("current_bps_selection"), 3);
    EXPECT_EQ(platform::read_form_bool("RadioButton2.Checked"), true);
    EXPECT_EQ(platform::read_form_setting("Edit1.Text"), "192.168.1.20");
}

TEST_F(MainWindowTest, StoredSettingsAreRestored) {
    platform::write_form_bool("CheckBox1.Checked", false);
    platform::write_form_bool("CheckBox4.Checked", true);
    platform::write_form_bool("RadioButton2.Checked", true);
    platform::write_form_bool("ComboBox1.Enabled", false);
    platform::write_form_bool("ComboBox2.Enabled", false);
    platform::write_form_bool("Edit1.Enabled", true);
    platform::write_form_setting("Edit1.Text", "10.0.0.7");
    platform::write_form_int("current_port_selection", 1);
    platform::write_form_int("current_bps_selection", 2);
    start({"ttyS0", "ttyS1"});
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox4->isChecked());
    EXPECT_FALSE(form->CheckBox5->isChecked());
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_TRUE(form->Edit1->isEnabled());
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_EQ(form->Edit1->text(), "10.0.0.7");
    EXPECT_EQ(form->ComboBox1->currentText(), "ttyS1");
    // Stored index 2 selects "4800", in place of the default "115200".
    EXPECT_EQ(form->ComboBox2->currentText(), "4800");
}

TEST_F(MainWindowTest, AStoredPortBeyondTheListSelectsTheFirstAndIsKept) {
    platform::write_form_int("current_port_selection", 5);
    platform::write_form_int("current_bps_selection", 9);
    start({"ttyS0", "ttyS1"});
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    // A stored speed index past the list leaves no speed selected. The out-of-range values are
    // still written back unchanged on close.
    EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
    exit_allowed = true;
    form->close();
    EXPECT_EQ(platform::read_form_int("current_port_selection"), 5);
    EXPECT_EQ(platform::read_form_int("current_bps_selection"), 9);
}

TEST_F(MainWindowTest, WithoutPortsTheLanConnectionIsChosen) {
    platform::write_form_bool("RadioButton1.Checked", true);
    platform::write_form_bool("ComboBox1.Enabled", true);
    // With no ports, the stored serial choice gives way to the LAN connection.
    start({});
    EXPECT_EQ(form->ComboBox1->count(), 0);
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_TRUE(form->Edit1->isEnabled());
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_FALSE(form->ComboBox2->isEnabled());
}

TEST_F(MainWindowTest, APortHeldByAnotherProgramIsNotListed) {
    // The held port is registered before start, and start adds ttyS0, yet only ttyS0 is listed.
    serial.line("ttyS1").held_elsewhere = true;
    start({"ttyS0"});
    ASSERT_EQ(form->ComboBox1->count(), 1);
    EXPECT_EQ(form->ComboBox1->itemText(0), "ttyS0");
}

struct SatelliteCase {
    const char* name;
    // Age is counted past seven days, so 0 is exactly seven days old.
    int age_seconds;  // -1: no file
    bool warned;
    MessageAnswer answer;
    // Page index after "Next >": 2 means it stayed on the items page.
    int page_after;
};

class SatelliteWarningTest : public MainWindowTest,
                             public ::testing::WithParamInterface<SatelliteCase> {};

TEST_P(SatelliteWarningTest, NextOnTheItemsPage) {
    const SatelliteCase& c = GetParam();
    FakeClock clock;
    if (c.age_seconds >= 0) {
        write_file("satell.txt", "ISS\r\n");
        // The write time is seven days plus age_seconds before the fake clock's current file time.
        set_write_time("satell.txt", clock.current_file_time() - seven_days -
                                         std::uint64_t(c.age_seconds) * 10000000ULL);
    }
    start({"ttyS0"});
    go_to_page(2);
    form->CheckBox4->setChecked(true);
    // An answer is queued only when a warning box is expected.
    if (c.warned) dialogs.answer(c.answer);
    const auto satellites_shown = close_satellites_when_shown();
    form->Button3->click();
    // Yes opens the satellites window, then moves on.
    EXPECT_EQ(*satellites_shown, c.answer == MessageAnswer::Yes);
    EXPECT_EQ(form->PageControl1->currentIndex(), c.page_after);
    if (!c.warned) {
        EXPECT_TRUE(dialogs.boxes().empty());
        return;
    }
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.boxes()[0].caption, "Warning");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(dialogs.boxes()[0].text,
              c.age_seconds < 0 ? missing_satellites_text : old_satellites_text);
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SatelliteWarningTest,
    ::testing::Values(SatelliteCase{"MissingCancelStays", -1, true, MessageAnswer::Cancel, 2},
                      SatelliteCase{"MissingNoGoesOn", -1, true, MessageAnswer::No, 3},
                      SatelliteCase{"MissingYesEditsThenGoesOn", -1, true, MessageAnswer::Yes, 3},
                      SatelliteCase{"ExactlySevenDaysIsNotOld", 0, false, MessageAnswer::Ok, 3},
                      SatelliteCase{"OneSecondOlderWarns", 1, true, MessageAnswer::No, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AnEmptySatelliteFileCountsAsMissing) {
    // An empty satellite file gets the same warning as a missing one.
    write_file("satell.txt", "");
    start({"ttyS0"});
    go_to_page(2);
    form->CheckBox4->setChecked(true);
    dialogs.answer(MessageAnswer::Cancel);
    form->Button3->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, missing_satellites_text);
}

TEST_F(MainWindowTest, SatelliteLabelShowsTheFileDateAndAge) {
    FakeClock clock;
    start({"ttyS0"});
    EXPECT_EQ(form->Label15->text(), "No user data");

    // 2026-03-07 12:00:00 UTC.
    const std::uint64_t written = platform::file_time_from_unix_ms(1772884800000LL);
    write_file("satell.txt", "ISS\r\n");
    set_write_time("satell.txt", written);
    // One tick short of seven days is not red, while exactly seven days is. This differs from
    // "Next >", which warns only past seven days.
    clock.set_file_time(written + seven_days - 1);
    form->ShowUserDataStatus();
    EXPECT_EQ(form->Label15->text(), "Last modified: 2026-03-07");
    EXPECT_NE(text_color(form->Label15), red);

    clock.set_file_time(written + seven_days);
    form->ShowUserDataStatus();
    EXPECT_EQ(text_color(form->Label15), red);
}

TEST_F(MainWindowTest, UtcLabelShowsTheLastObservationAndItsAge) {
    // 2026-09-15 00:00 UTC.
    FakeClock clock(0, platform::file_time_from_unix_ms(1789430400000LL));
    start({"ttyS0"});
    EXPECT_EQ(form->Label14->text(), "No user data");

    const struct {
        int year, month, day;
        const char* text;
        bool red;
    } cases[] = {
        {2026, 3, 28, "Last update: 2026-03-28", true},  // six calendar months back
        {2026, 4, 1, "Last update: 2026-04-01", false},  // five, whatever the day
        {2025, 12, 31, "Last update: 2025-12-31", true},
        {2026, 9, 14, "Last update: 2026-09-14", false},
    };
    for (const auto& c : cases) {
        write_user_utc(c.year, c.month, c.day);
        form->ShowUserDataStatus();
        EXPECT_EQ(form->Label14->text(), c.text);
        EXPECT_EQ(text_color(form->Label14) == red, c.red) << c.text;
    }

    // A file cut short reads as no user data and is not shown red.
    write_file("user_utc.bin", "UTCBIN00 cut short");
    form->ShowUserDataStatus();
    EXPECT_EQ(form->Label14->text(), "No user data");
    EXPECT_NE(text_color(form->Label14), red);
}

TEST_F(MainWindowTest, TheWelcomePageShowsThePackageVersion) {
    std::string error;
    ASSERT_TRUE(write_package("data.dat", {{"updateversion.txt", "0.0.0\r\n\r\n2.15.3\r\n"}},
                              platform::package_key(), error))
        << error;
    start({"ttyS0"});
    // The welcome page shows the first version line with a nonzero major.
    EXPECT_EQ(form->Label9->text(), "version 2.15.3");
}

TEST_F(MainWindowTest, StatusLineSink) {
    start({"ttyS0"});
    // Colour values hold red in the low byte and blue in the high byte: 0xFF is red, 0x8000 is
    // green 0x80, and 0xFF0000 is blue.
    status_receiver->SetColor(0xFF);
    status_receiver->SetText("Fatal error: controller not found\n");
    EXPECT_EQ(form->Label4->text(), "Fatal error: controller not found\n");
    EXPECT_EQ(text_color(form->Label4), red);
    status_receiver->SetColor(0x8000);
    status_receiver->SetText("done");
    EXPECT_EQ(form->Label4->text(), "done");
    EXPECT_EQ(text_color(form->Label4), QColor(0, 0x80, 0));
    status_receiver->SetColor(0xFF0000);
    EXPECT_EQ(text_color(form->Label4), QColor(0, 0, 0xFF));

    // Showing the update page empties the line and keeps its colour.
    go_to_page(4);
    // Showing the update page empties the text but keeps the colour, while Clear() also resets the
    // colour to black.
    EXPECT_EQ(form->Label4->text(), "");
    EXPECT_EQ(text_color(form->Label4), QColor(0, 0, 0xFF));

    status_receiver->SetText("x");
    status_receiver->Clear();
    EXPECT_EQ(form->Label4->text(), "");
    EXPECT_EQ(text_color(form->Label4), QColor(0, 0, 0));
}

TEST_F(MainWindowTest, ProgressBarRoundsAndHoldsItsRange) {
    start({"ttyS0"});
    const struct {
        double current;
        int position;
    } cases[] = {{0.996, 100}, {0.994, 99}, {-0.3, 0}, {0.0, 0}, {1.7, 100}, {0.5, 50}};
    // Each drawn at once rather than at the screen's next frame.
    for (const auto& c : cases) {
        progress_gauge->Update(c.current, 0, 0);
        // Progress drawing is held to the screen's rate, so a flush draws it before the value is
        // read.
        flush_progress_drawing();
        EXPECT_EQ(form->ProgressBar1->value(), c.position) << c.current;
    }
    // NaN shows as 0.
    progress_gauge->Update(std::nan(""), 0, 0);
    flush_progress_drawing();
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    // Kilobyte counts are cut, not rounded: 12.9 shows as 12 and 345.2 as 345.
    EXPECT_EQ(progress_gauge->ProgressText(0.1, 12.9, 345.2), "Uploaded 12KB of 345KB");
    EXPECT_EQ(progress_gauge->ProgressText(0, 0, 0), "Uploaded 0KB of 0KB");
}

TEST_F(MainWindowTest, ClosingAsksWithoutBlocking) {
    start({"ttyS0"});
    // "Exit" opens a dialog that is not modal and leaves the main window open.
    form->Button6->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(close_query->isVisible());
    EXPECT_FALSE(close_query->isModal());
    EXPECT_EQ(close_query->windowTitle(), "Exit updater");

    // Asking again keeps the one dialog.
    form->Button6->click();
    EXPECT_TRUE(close_query->isVisible());
    // A second request shows the same dialog instead of making another.
    EXPECT_EQ(form->findChildren<TCloseQueryForm*>().size(), 1);

    // Button2 declines: the dialog hides and exit stays disallowed.
    close_query->Button2->click();
    EXPECT_FALSE(close_query->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(exit_allowed);

    form->Button6->click();
    // Button1 confirms: the window closes, exit is allowed and any transfer is asked to stop.
    close_query->Button1->click();
    EXPECT_FALSE(close_query->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(exit_allowed);
    EXPECT_TRUE(transfer_abort_requested);
}

// A serial read that waits seconds services the window, so that a request to
// close it brings up the exit confirmation in the middle of the wait; the
// wait itself keeps its length.
TEST_F(MainWindowTest, TheExitConfirmationShowsDuringALongSerialWait) {
    FakeClock clock;
    clock.pump_qt_events = true;
    start({"ttyS0"});
    // A 5000 ms timeout at 9600 baud, on the form's own client socket.
    ASSERT_TRUE(open_link("ttyS0", 5000, 9600, form->ClientSocket1.get(), 0));
    bool asked = false;
    bool shown_while_waiting = false;
    const std::uint32_t start_tick = clock.tick_count();
    // The hook runs as the fake clock advances, so it acts at exact points inside the serial wait.
    clock.add_time_hook([&] {
        const std::uint32_t t = clock.tick_count() - start_tick;
        if (t == 300 && !asked) {
            asked = true;
            // As the window manager's close button does: an event for the next pump.
            QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
        }
        // The dialog must already be up at 1000 ms, long before the read gives up.
        if (t == 1000) shown_while_waiting = close_query->isVisible();
    });
    std::uint8_t byte = 0;
    EXPECT_FALSE(read_byte_timeout(byte, 5000));
    // Two tries of the port's 5000 ms: the first ends when exactly 5000 have passed.
    EXPECT_EQ(clock.tick_count() - start_tick, 10000u);
    close_link();
    EXPECT_TRUE(shown_while_waiting);
    // Asking to close only showed the question: the window stays until Button1 is clicked.
    EXPECT_TRUE(form->isVisible());
    close_query->Button1->click();
    EXPECT_TRUE(transfer_abort_requested);
}

TEST_F(MainWindowTest, AnAllowedCloseNeedsNoQuestion) {
    start({"ttyS0"});
    // With an abort already requested, close() needs no confirmation and allows the exit itself.
    transfer_abort_requested = true;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(close_query->isVisible());
    EXPECT_TRUE(exit_allowed);
}

// "Edit..." of comets and asteroids shows the catalogue window modally; the
// items page is brought up to date when it closes.
TEST_F(MainWindowTest, CometAndAsteroidEditButtonsShowTheirWindowsModally) {
    start({"ttyS0"});
    go_to_page(2);
    TCometOrbits comets(form.get());
    TAsteroidOrbits asteroids(form.get());
    CometOrbits = &comets;
    AsteroidOrbits = &asteroids;
    const struct {
        QPushButton* button;
        QDialog* window;
        QPushButton* close;
    } cases[] = {{form->Button2, &comets, comets.Button6},
                 {form->Button5, &asteroids, asteroids.Button6}};
    for (const auto& c : cases) {
        // Deleting the file and reactivating resets the label, so a later change can only come
        // from the refresh after the edit window closes.
        QFile::remove("satell.txt");
        form->FormActivate();
        ASSERT_EQ(form->Label15->text(), "No user data");
        bool shown_modally = false;
        // A zero timer runs inside the window's modal loop. There it checks modality, writes the
        // satellite file the label should then report, and closes the window.
        QTimer::singleShot(0, c.window, [&] {
            shown_modally = c.window->isVisible() && c.window->isModal();
            write_file("satell.txt", "ISS\r\n");
            c.close->click();
        });
        c.button->click();
        EXPECT_TRUE(shown_modally) << c.window->windowTitle().toStdString();
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_TRUE(form->Label15->text().startsWith("Last modified: "));
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    // The catalogue windows are locals, so the global pointers are cleared before they go out of
    // scope.
    CometOrbits = nullptr;
    AsteroidOrbits = nullptr;
}

TEST_F(MainWindowTest, SatellitesEditShowsTheWindowAndRefreshesTheItemsPage) {
    start({"ttyS0"});
    go_to_page(2);
    EXPECT_EQ(form->Label15->text(), "No user data");
    // The user deletes nothing, which still writes the file.
    QTimer::singleShot(0, satellites.get(), [this] { satellites->Button3->click(); });
    const auto shown = close_satellites_when_shown();
    form->Button7->click();
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(satellites->isVisible());
    EXPECT_TRUE(dialogs.boxes().empty());
    // The items page is refreshed after the satellites window closes, so the newly written file is
    // reported.
    EXPECT_TRUE(form->Label15->text().startsWith("Last modified: "));
}

}  // namespace
