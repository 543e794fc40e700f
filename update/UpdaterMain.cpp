/*
 * Drives the update wizard window TForm1: a page control whose hidden tab bar is stepped with Back
 * and Next, the item boxes, the connection choices, and the start of a normal or low-level update
 * run. Run reports arrive through the LBTextReceiver and ProgressUpdateGauge that status_receiver
 * and progress_gauge point to. Progress text and bar values wait in held_progress for
 * progress_frames, while other text is painted at once. Each page's "Tag" property gates Next:
 * PageControl1Change recomputes it and the button states, and FormActivate also refreshes the data
 * status labels. Control states and port choices are restored from stored settings on the first
 * show and saved on close.
 */
#include "update/UpdaterMain.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include <QCloseEvent>
#include <QDateTime>
#include <QScreen>
#include <QTabBar>
#include <QTimeZone>

#include "catalogues/asteroid_form.h"
#include "catalogues/comet_form.h"
#include "catalogues/satellite_catalogue.h"
#include "catalogues/satellites_form.h"
#include "link/local_files.h"
#include "link/transfer_abort.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_info.h"
#include "platform/file_time.h"
#include "platform/program_state.h"
#include "platform/serial_port.h"
#include "platform/settings.h"
#include "text/text_helpers.h"
#include "timedata/utc_bin.h"
#include "timedata/utc_form.h"
#include "update/FactoryAuth.h"
#include "update/FactoryConf.h"
#include "update/cabling_picture.h"
#include "update/close_query_form.h"
#include "update/low_level_update.h"
#include "update/normal_update.h"
#include "update/package_version.h"
#include "update/screen_rate.h"

namespace {

// The objects behind status_receiver and progress_gauge. They draw on Form1 and ignore drawing
// while no form exists.
LBTextReceiver status_line_sink;
ProgressUpdateGauge progress_bar_sink;

// What changes with progress and waits for the next frame.
struct HeldProgress {
    std::optional<QString> text;
    std::optional<int> bar;
};
HeldProgress held_progress;

// A changed text is repainted at once: the procedures may not pump for a while.
void show_status_text(const QString& text) {
    if (Form1->Label4->text() == text) return;
    Form1->Label4->setText(text);
    Form1->Label4->repaint();
}

// Drawn on a pump, or just before one: the text is painted by that pump,
// together with whatever else changed, rather than on its own.
void draw_held_progress() {
    // Taking the values and leaving held_progress empty means each value is drawn at most once;
    // values are dropped when Form1 is gone.
    const HeldProgress held = std::exchange(held_progress, {});
    if (Form1 == nullptr) return;
    if (held.bar) Form1->ProgressBar1->setValue(*held.bar);
    if (held.text && Form1->Label4->text() != *held.text) Form1->Label4->setText(*held.text);
}

// draw_held_progress is the drawing function. changed() follows each newly held value, and flush()
// precedes any other text and ends a run.
ScreenRate progress_frames(&draw_held_progress);

// PageControl1 indexes: items page 2, connection page 3, update page 4 (the last).
constexpr int items_page = 2;
constexpr int connection_page = 3;
constexpr int last_page = 4;

// Seven days in 100 ns units: the age from which the satellite file is old.
constexpr std::int64_t seven_days = 6048000000000LL;

// Texts with CR LF line ends, which a form file cannot keep.
constexpr const char* cabling_text =
    "Please connect a RS-232 pin-to-pin (not null-modem) cable between your PC and the control "
    "box. Make sure that the Handbox is connected, then turn on the control box.\r\nIf the "
    "current firmware of your control box is version 1.6.1 or greater, you can use also an "
    "ethernet connection.\r\nWhen the boot process is complete, then press Next.";
constexpr const char* update_page_text =
    "Press \"Update Now\" to start.\r\n\r\nDuring the update process, please do not turn off "
    "the PC or the control box. If the transfer is interrupted, the scope can be rebooted with "
    "the backup firmware. In this case, please repeat the update procedure.\r.";

// TColor holds red in the low byte, then green, then blue: 0x0000FF gives pure red, and 0 gives
// black.
QColor color_of(TColor color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

void set_text_color(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The system's window-text colour.
void set_normal_color(QLabel* label) {
    // A default QPalette drops the colour set by set_text_color.
    label->setPalette(QPalette());
}

// A whole number of KiB as the progress text writes it: truncated toward zero.
long long whole_part(double value) {
    // NaN gives 0, and values beyond ±9e18 are clamped so the cast to long long stays in range.
    // For example, 1536.9 gives 1536.
    if (std::isnan(value)) return 0;
    if (value >= 9.0e18) return 9000000000000000000LL;
    if (value <= -9.0e18) return -9000000000000000000LL;
    return static_cast<long long>(value);
}

// The file time is converted to Unix milliseconds and read as a UTC calendar date.
QDate utc_date_of(std::uint64_t file_time) {
    return QDateTime::fromMSecsSinceEpoch(platform::unix_ms_from_file_time(file_time),
                                          QTimeZone::utc())
        .date();
}

// Stored control properties, as the form storage keeps them.
constexpr const char* checked_boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"};

// Builds keys such as "CheckBox1.Checked" or "Edit1.Text".
std::string property_key(const char* component, const char* property) {
    return std::string(component) + "." + property;
}

}  // namespace

// Indexes of the port box and the speed box. They are restored from and saved to the stored
// settings, with defaults 0 and 7.
std::int32_t current_port_selection = 0;
std::int32_t current_bps_selection = 7;
TextReceiver* status_receiver = &status_line_sink;
ProgressUpdate* progress_gauge = &progress_bar_sink;
factory_config_settings FactoryConfigSettings;
TForm1* Form1 = nullptr;
const platform::StartValues start_values(current_port_selection, current_bps_selection,
                                         status_receiver, progress_gauge, progress_bar_sink,
                                         FactoryConfigSettings, Form1);

// An upload reports every piece: a colour or a text that is already on
// screen is not set again, so that only what changed is repainted.
void LBTextReceiver::SetColor(TColor color) {
    if (Form1 == nullptr) return;
    const QColor wanted = color_of(color);
    if (Form1->Label4->palette().color(QPalette::WindowText) == wanted) return;
    set_text_color(Form1->Label4, wanted);
}

// The progress text of each report waits for the screen's next frame; any
// other text (a phase, an error, an ending) is shown at once, after the bar
// as it stands.
void LBTextReceiver::SetText(std::string text) {
    if (Form1 == nullptr) return;
    const QString shown = QString::fromStdString(text);
    // A report is recognised as progress when it equals the last text made by ProgressText.
    if (text == progress_bar_sink.last_text()) {
        held_progress.text = shown;
        progress_frames.changed();
        return;
    }
    // Dropping the held text first keeps a later frame from overwriting this text with an older
    // progress report.
    held_progress.text.reset();
    progress_frames.flush();
    show_status_text(shown);
}

void LBTextReceiver::Clear() {
    if (Form1 == nullptr) return;
    held_progress.text.reset();
    progress_frames.flush();
    // Back to black (colour 0) and an empty label, with no held text left to be drawn afterwards.
    set_text_color(Form1->Label4, color_of(0));
    Form1->Label4->setText(QString());
}

void ProgressUpdateGauge::Update(double current, double, double) {
    if (Form1 != nullptr) {
        // current is rounded to a percent: 0.426 gives 43, and 0.995 or more gives 100. Zero,
        // negative and NaN values all give 0.
        const double position = current * 100 + 0.5;
        int value = 0;
        if (position >= 100) {
            value = 100;
        } else if (position > 0) {
            value = static_cast<int>(position);
        }
        held_progress.bar = value;
        progress_frames.changed();
    }
    // Messages are processed on every report, whether or not a form exists.
    platform::process_messages();
}

std::string ProgressUpdateGauge::ProgressText(double, double done, double total) {
    // This is the text SetText later recognises as progress: done 1536.9 and total 4096 give
    // "Uploaded 1536KB of 4096KB".
    last_text_ = "Uploaded " + std::to_string(whole_part(done)) + "KB of " +
                 std::to_string(whole_part(total)) + "KB";
    return last_text_;
}

// Draws anything held right away; end_update_run calls it before it changes the buttons.
void flush_progress_drawing() {
    progress_frames.flush();
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    // A fixed-size window with title, system menu, minimise and close buttons, and no maximise
    // button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    Label2->setText(cabling_text);
    Label10->setText(update_page_text);
    Image2->setPixmap(cabling_picture(Image2->contentsRect().size()));
    // With the tab bar hidden, pages change only through Back and Next.
    PageControl1->tabBar()->hide();
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

    replace_socket_components();
    set_socket_provider(this);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    // Toggled, not clicked: a box ticked by the stored settings or unticked by
    // the update run changes the items page's Tag as well.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    // activated fires only on a user choice, not when the stored selection is set in code, so
    // restoring does not go through ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    connect(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
    connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
    // Both radio buttons share one handler, which reads the state of both.
    connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
    // A label has no double-click signal of its own.
    Label12->installEventFilter(this);
    // Showing the last page clears the status label.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == last_page) TabSheet3Show();
    });

    FormCreate();
}

TForm1::~TForm1() {
    // Nothing held back is drawn on another window.
    held_progress = {};
    // The form unregisters only while it is still the provider. Form1 is reset only when it points
    // here, after which the sinks stop drawing.
    if (socket_provider() == this) set_socket_provider(nullptr);
    release_link_socket(ClientSocket1.get());
    release_link_socket(ClientSocket2.get());
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::ClientSocket1Read(platform::ClientSocket& sender) {
    // Bytes from the first socket go to the command queue; those from the second go to the data
    // queue.
    append_received_bytes(sender, command_receive_queue);
}

void TForm1::ClientSocket2Read(platform::ClientSocket& sender) {
    append_received_bytes(sender, data_receive_queue);
}

void TForm1::ClientSocket1Error(platform::ClientSocket&, platform::SocketErrorKind,
                                int& error_code) {
    clear_socket_error(error_code);
}

void TForm1::ClientSocket2Error(platform::ClientSocket&, platform::SocketErrorKind,
                                int& error_code) {
    clear_socket_error(error_code);
}

// An unset Tag reads as 0, which keeps Next disabled on that page.
int TForm1::page_tag(int index) const {
    return PageControl1->widget(index)->property("Tag").toInt();
}

void TForm1::set_page_tag(int index, int tag) {
    PageControl1->widget(index)->setProperty("Tag", tag);
}

void TForm1::FormCreate() {
    ComboBox1->clear();
    for (const std::string& port : platform::serial_system().list_ports()) {
        ComboBox1->addItem(QString::fromStdString(port));
    }
    // The stored settings choose the port, not the order of the list.
    ComboBox1->setCurrentIndex(-1);
    // The connection page starts with Next open.
    set_page_tag(connection_page, 1);
    load_package_version();
    Label9->setText(QString::fromStdString("version " + package_version_text));
}

void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Runs once, so later shows keep the state the user has set.
    if (placement_restored_) return;
    placement_restored_ = true;
    const auto restore_check = [](QAbstractButton* button, const char* name) {
        if (auto stored = platform::read_form_bool(property_key(name, "Checked"))) {
            if (*stored) button->setChecked(true);
        }
    };
    const auto restore_enabled = [](QWidget* widget, const char* name) {
        if (auto stored = platform::read_form_bool(property_key(name, "Enabled"))) {
            widget->setEnabled(*stored);
        }
    };
    // Each name in checked_boxes must be a child of the form, because findChild's result is used
    // unchecked. CheckBox5 is not stored and starts as the form file sets it.
    for (const char* name : checked_boxes) {
        auto* box = findChild<QCheckBox*>(name);
        if (auto stored = platform::read_form_bool(property_key(name, "Checked"))) {
            box->setChecked(*stored);
        }
    }
    // Radio buttons cannot be unticked one by one: tick the stored one.
    restore_check(RadioButton1, "RadioButton1");
    restore_check(RadioButton2, "RadioButton2");
    restore_enabled(ComboBox1, "ComboBox1");
    restore_enabled(ComboBox2, "ComboBox2");
    restore_enabled(Edit1, "Edit1");
    if (auto text = platform::read_form_setting(property_key("Edit1", "Text"))) {
        Edit1->setText(QString::fromStdString(*text));
    }
    // Runs after the radio buttons are restored. With no serial port, its switch to the network
    // button therefore wins over the stored choice.
    FormStorage1RestorePlacement();
    // The start counts as an activation even where no window manager ever
    // activates the window: the buttons and the labels are right at once.
    FormActivate();
}

void TForm1::FormStorage1RestorePlacement() {
    // Uses 0 and 7 when nothing is stored. A stored port beyond the current list falls back to the
    // first port, and a speed outside 0..7 leaves no speed selected.
    current_port_selection = platform::read_form_int("current_port_selection").value_or(0);
    current_bps_selection = platform::read_form_int("current_bps_selection").value_or(7);
    if (ComboBox1->count() > 0) {
        const bool in_list =
            current_port_selection >= 0 && current_port_selection < ComboBox1->count();
        ComboBox1->setCurrentIndex(in_list ? current_port_selection : 0);
    }
    const bool speed_known = current_bps_selection >= 0 && current_bps_selection <= 7;
    ComboBox2->setCurrentIndex(speed_known ? current_bps_selection : -1);
    // With no serial port found, the network button is ticked and the enabled state of the boxes
    // is updated to match.
    if (ComboBox1->count() == 0) {
        RadioButton2->setChecked(true);
        RadioButton1Click();
    }
}

void TForm1::FormStorage1SavePlacement() {
    platform::write_form_int("current_port_selection", current_port_selection);
    platform::write_form_int("current_bps_selection", current_bps_selection);
}

void TForm1::closeEvent(QCloseEvent* e) {
    bool can_close = true;
    // Settings are written only once the close is allowed.
    FormCloseQuery(can_close);
    if (!can_close) {
        e->ignore();
        return;
    }
    for (const char* name : checked_boxes) {
        platform::write_form_bool(property_key(name, "Checked"),
                                  findChild<QCheckBox*>(name)->isChecked());
    }
    platform::write_form_bool(property_key("RadioButton1", "Checked"), RadioButton1->isChecked());
    platform::write_form_bool(property_key("RadioButton2", "Checked"), RadioButton2->isChecked());
    platform::write_form_bool(property_key("ComboBox1", "Enabled"), ComboBox1->isEnabled());
    platform::write_form_bool(property_key("ComboBox2", "Enabled"), ComboBox2->isEnabled());
    platform::write_form_bool(property_key("Edit1", "Enabled"), Edit1->isEnabled());
    platform::write_form_setting(property_key("Edit1", "Text"), Edit1->text().toStdString());
    FormStorage1SavePlacement();
    e->accept();
}

void TForm1::FormCloseQuery(bool& can_close) {
    // The first close request only shows the close query window and refuses. Once exit_allowed or
    // transfer_abort_requested is set, the close goes ahead and both are left set.
    if (!exit_allowed && !transfer_abort_requested) {
        if (CloseQueryForm != nullptr) {
            CloseQueryForm->show();
            CloseQueryForm->raise();
            CloseQueryForm->activateWindow();
        }
        can_close = false;
        return;
    }
    exit_allowed = true;
    transfer_abort_requested = true;
    can_close = true;
}

bool TForm1::event(QEvent* e) {
    // Every activation refreshes the buttons and the data status labels.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Label12 && e->type() == QEvent::MouseButtonDblClick) {
        Label12DblClick();
        // The double click is consumed here and goes no further.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TForm1::FormActivate() {
    PageControl1Change();
    ShowUserDataStatus();
}

void TForm1::PageControl1Change() {
    // Any of the five item boxes opens Next on the items page.
    const bool any_item = CheckBox1->isChecked() || CheckBox2->isChecked() ||
                          CheckBox3->isChecked() || CheckBox4->isChecked() ||
                          CheckBox5->isChecked();
    set_page_tag(items_page, any_item ? 1 : 0);
    const int index = PageControl1->currentIndex();
    // While an update runs, a box that closes mid-run must not let the user
    // leave the update page.
    Button4->setEnabled(index > 0 && !update_running_);
    // Next needs a following page and a Tag of 1 on the current one.
    Button3->setEnabled(index < last_page && page_tag(index) == 1);
}

void TForm1::ItemSelectionChanged() {
    PageControl1Change();
}

void TForm1::CheckBox1Click() {
    ItemSelectionChanged();
}
void TForm1::CheckBox2Click() {
    ItemSelectionChanged();
}
void TForm1::CheckBox3Click() {
    ItemSelectionChanged();
}
void TForm1::CheckBox4Click() {
    ItemSelectionChanged();
}
void TForm1::CheckBox5Click() {
    ItemSelectionChanged();
}

void TForm1::Button4Click() {
    const int index = PageControl1->currentIndex();
    // On page 0, Back does nothing.
    if (index > 0) {
        PageControl1->setCurrentIndex(index - 1);
        PageControl1Change();
    }
}

void TForm1::Button3Click() {
    const int index = PageControl1->currentIndex();
    // With CheckBox4 ticked, leaving the items page may first ask about the satellite file.
    // Cancel, or closing the box, stays on the page.
    if (index == items_page && CheckBox4->isChecked() && !satellite_check_lets_on()) return;
    if (index < last_page) {
        PageControl1->setCurrentIndex(index + 1);
        PageControl1Change();
    }
}

bool TForm1::satellite_check_lets_on() {
    const char* text = nullptr;
    // A size below one byte counts as no usable file.
    if (get_local_file_size(satellites_file_name) < 1) {
        text =
            "You have chosen to update the orbital parameters of satellites,\nbut none are "
            "available. Do you want to open the satellites orbits\nedit window to load new "
            "parameters from a suitable TLE elements file?\n";
    } else {
        // Both times are in 100 ns units, so the difference compares directly with seven_days; an
        // age of exactly seven days gives no warning.
        const auto age = static_cast<std::int64_t>(get_current_file_time()) -
                         static_cast<std::int64_t>(get_local_file_time(satellites_file_name));
        if (age > seven_days) {
            text =
                "You have chosen to update the orbital parameters of satellites,\nbut the "
                "orbital elements available now appear to be more than\na week old. Do you "
                "want to open the satellites orbits\nedit window to load new parameters from "
                "a suitable TLE elements file?\n";
        }
    }
    if (text == nullptr) return true;
    // Yes opens the satellite window and then goes on; No goes on as it is.
    switch (platform::message_box(text, "Warning", platform::MessageButtons::YesNoCancel)) {
        case platform::MessageAnswer::Yes:
            show_satellites_window();
            return true;
        case platform::MessageAnswer::No:
            return true;
        default:
            return false;
    }
}

// The main window is active again when a catalogue window closes: the items
// page is brought up to date as on every activation.
void TForm1::Button2Click() {
    CometOrbits->exec();
    FormActivate();
}
void TForm1::Button5Click() {
    AsteroidOrbits->exec();
    FormActivate();
}
void TForm1::Button7Click() {
    show_satellites_window();
}

void TForm1::show_satellites_window() {
    SatellitesOrbits->exec();
    // The file may have changed: its date on the items page follows.
    ShowUserDataStatus();
}

void TForm1::Button8Click() {
    // The UTC window may not exist; the labels are refreshed either way.
    if (Form2 != nullptr) Form2->exec();
    ShowUserDataStatus();
}

void TForm1::Button6Click() {
    close();
}

void TForm1::ComboBox1Change(int index) {
    // A port choice keeps Next open on the connection page.
    set_page_tag(connection_page, 1);
    PageControl1Change();
    current_port_selection = index;
}

void TForm1::ComboBox2Change(int index) {
    current_bps_selection = index;
}

void TForm1::RadioButton1Click() {
    // Serial enables the port and speed boxes and disables the address field; network does the
    // reverse.
    const bool serial = RadioButton1->isChecked();
    ComboBox1->setEnabled(serial);
    ComboBox2->setEnabled(serial);
    Edit1->setEnabled(RadioButton2->isChecked());
}

void TForm1::TabSheet3Show() {
    Label4->setText(QString());
}

void TForm1::Label12DblClick() {
    if (FactoryAuthorizationForm == nullptr) return;
    // The configuration dialog opens only after the code was accepted.
    if (FactoryAuthorizationForm->exec() == QDialog::Accepted && FactoryConfigureForm != nullptr) {
        FactoryConfigureForm->exec();
    }
}

void TForm1::ShowUserDataStatus() {
    const std::uint64_t now = platform::current_file_time();
    const QDate today = utc_date_of(now);
    if (std::unique_ptr<TIME_conv> utc = load_utc_bin(user_utc_file_name)) {
        const TIME_date observed = utc->last_observation;
        // A null result means no readable user file. The loaded data is released as soon as the
        // date is copied.
        utc.reset();
        Label14->setText(QString::fromStdString(
            "Last update: " + date_text(observed.year, observed.month, observed.day)));
        // Whole calendar months, the day not counted.
        const int months_behind =
            (today.year() - observed.year) * 12 + (today.month() - observed.month);
        // With the observation in December and today in June of the next year: 12 + (6 − 12) = 6,
        // so the label turns red whatever the days are.
        if (months_behind >= 6) {
            set_text_color(Label14, color_of(color_red));
        } else {
            set_normal_color(Label14);
        }
    } else {
        Label14->setText("No user data");
        set_normal_color(Label14);
    }
    if (platform::file_attributes(satellites_file_name).exists) {
        const std::uint64_t written = platform::file_last_write_time(satellites_file_name);
        const QDate date = utc_date_of(written);
        Label15->setText(QString::fromStdString("Last modified: " +
                                                date_text(date.year(), date.month(), date.day())));
        // The colour stays normal only while less than seven days have passed since the last
        // write; from seven days on, it is red.
        if (static_cast<std::int64_t>(now) < static_cast<std::int64_t>(written) + seven_days) {
            set_normal_color(Label15);
        } else {
            set_text_color(Label15, color_of(color_red));
        }
    } else {
        Label15->setText("No user data");
        set_normal_color(Label15);
    }
}

void TForm1::Button1Click() {
    // The factory dialog's choice sends the run over the low-level channel instead.
    if (FactoryConfigSettings.low_level_channel) {
        UpdateViaLowLevelChannel();
        return;
    }
    // Start and Back stay disabled for the run, and update_running_ keeps PageControl1Change from
    // enabling Back in the meantime.
    Button1->setEnabled(false);
    Button4->setEnabled(false);
    const update_choices choices = read_update_choices();
    update_running_ = true;
    const update_outcome outcome =
        run_normal_update(choices, *this, *status_receiver, *progress_gauge);
    update_running_ = false;
    end_update_run(outcome);
}

void TForm1::UpdateViaLowLevelChannel() {
    Button1->setEnabled(false);
    Button4->setEnabled(false);
    const update_choices choices = read_update_choices();
    update_running_ = true;
    // The low-level run is given replace_socket_components to call.
    const update_outcome outcome = run_low_level_update(
        choices, FactoryConfigSettings, *this, [this] { replace_socket_components(); },
        *status_receiver, *progress_gauge);
    update_running_ = false;
    end_update_run(outcome);
}

update_choices TForm1::read_update_choices() {
    update_choices choices;
    choices.rs232 = RadioButton1->isChecked();
    // With no port selected, choices.port keeps its default.
    if (ComboBox1->currentIndex() >= 0) choices.port = ComboBox1->currentText().toStdString();
    choices.speed_index = ComboBox2->currentIndex();
    choices.address = Edit1->text().toStdString();
    choices.firmware = CheckBox1->isChecked();
    // data_ticked[i] follows data_box order, not the box numbers.
    for (int i = 0; i < data_item_count; ++i) choices.data_ticked[i] = data_box(i)->isChecked();
    // The lambda captures this, so choices must not be used after the form is gone.
    choices.untick_data_item = [this](int item) { data_box(item)->setChecked(false); };
    return choices;
}

QCheckBox* TForm1::data_box(int item) const {
    // Item 0 is CheckBox3, 1 is CheckBox2, 2 is CheckBox4 and 3 is CheckBox5; item must lie in
    // 0..data_item_count − 1.
    QCheckBox* const boxes[data_item_count] = {CheckBox3, CheckBox2, CheckBox4, CheckBox5};
    return boxes[item];
}

void TForm1::end_update_run(const update_outcome& outcome) {
    // Anything held is drawn before the outcome changes the window.
    flush_progress_drawing();
    // After quit the buttons stay disabled, since the window closes.
    if (outcome.ending != update_ending::quit) {
        Button1->setEnabled(true);
        Button4->setEnabled(true);
    }
    if (outcome.ending == update_ending::quit || outcome.ending == update_ending::completion ||
        outcome.ending == update_ending::backup) {
        // close() goes through closeEvent, so FormCloseQuery can still refuse.
        close();
    }
}

void TForm1::replace_socket_components() {
    // Each old socket is released before its replacement is made, and the new sockets get the read
    // and error handlers above.
    release_link_socket(ClientSocket1.get());
    ClientSocket1 = platform::make_client_socket();
    ClientSocket1->OnRead = &TForm1::ClientSocket1Read;
    ClientSocket1->OnError = &TForm1::ClientSocket1Error;
    release_link_socket(ClientSocket2.get());
    ClientSocket2 = platform::make_client_socket();
    ClientSocket2->OnRead = &TForm1::ClientSocket2Read;
    ClientSocket2->OnError = &TForm1::ClientSocket2Error;
}
