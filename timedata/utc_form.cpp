#include "timedata/utc_form.h"

#include <QEvent>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/file_info.h"
#include "platform/program_state.h"
#include "text/text_helpers.h"
#include "timedata/time_conv.h"
#include "timedata/utc_bin.h"
#include "timedata/utc_conversion.h"

TForm2* Form2 = nullptr;
const platform::StartValues start_values(Form2);

namespace {

constexpr const char* utc_file = "utc.bin";
// The conversion's files, in the current directory; the two text files stay
// there after an import that succeeds, and none stays after one that fails.
constexpr const char* span_text_file = "___user_utc.dat";
constexpr const char* deltat_text_file = "___user_deltat.dat";
constexpr const char* converted_file = "___user_utc.bin.temp";

std::string date_of(const TIME_stamp& stamp) {
    return date_text(stamp.year, stamp.month, stamp.day);
}

TIME_stamp midnight_of(std::int32_t year, std::uint16_t month, std::uint16_t day) {
    return TIME_stamp(year, month, day, 0, 0, 0, 0);
}

// The JD of the 0h nearest to jd. The DeltaT rows are whole days, yet their
// years are stored as f32, up to half an hour off: a row of 0h could
// otherwise show as the day before.
double nearest_day_start(double jd) {
    return std::round(jd - 0.5) + 0.5;
}

void show_error(const std::string& text) {
    platform::message_box(text, "Error", platform::MessageButtons::Ok);
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setFixedSize(size());
    move(0, 0);
    // The grid takes no input, yet its data must read as plainly as in an
    // enabled one, not greyed out.
    QPalette grid_colors = StringGrid1->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base}) {
        grid_colors.setColor(QPalette::Disabled, role, grid_colors.color(QPalette::Active, role));
    }
    StringGrid1->setPalette(grid_colors);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    FormCreate();
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::FormCreate() {
    ShowCurrentUtcData();
}

bool TForm2::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Where no window manager activates the window, showing it counts as its
    // activation.
    FormActivate();
}

void TForm2::FormActivate() {
    StringGrid1->setRowHidden(0, true);
}

bool TForm2::ShowCurrentUtcData() {
    const auto set_cell = [this](int column, int row, const std::string& text) {
        StringGrid1->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
    };
    std::unique_ptr<TIME_conv> user = load_utc_bin(user_utc_file_name);
    std::unique_ptr<TIME_conv> other = load_utc_bin(utc_file);
    if (!user) {
        for (int row = 1; row < StringGrid1->rowCount(); ++row) {
            for (int column = 0; column < StringGrid1->columnCount(); ++column) {
                set_cell(column, row, "");
            }
        }
        set_cell(0, 1, "No user UTC data loaded.");
        // A file that is there yet does not load is no missing download.
        const platform::FileAttributes file = platform::file_attributes(user_utc_file_name);
        if (file.exists && !file.directory) set_cell(1, 1, "File user_utc.bin is damaged.");
        return false;
    }
    TIME_conv* shown = user.get();
    if (other) {
        const TIME_date& u = user->last_observation;
        const TIME_date& o = other->last_observation;
        if (TIME_stamp::compare(midnight_of(u.year, u.month, u.day),
                                midnight_of(o.year, o.month, o.day)) < 0) {
            shown = other.get();
        }
    }

    const TIME_date& observed = shown->last_observation;
    set_cell(0, 1, "Last observation:");
    set_cell(1, 1, date_text(observed.year, observed.month, observed.day));

    // A span starts on the day after its leap second.
    const TUTCspan& span = shown->utc_spans.back();
    const double span_start = shown->stamp_to_jd(midnight_of(span.year, span.month, span.day));
    set_cell(0, 2, "Last leap second in UTC data:");
    set_cell(1, 2, date_of(shown->jd_to_stamp_value(span_start - 0.5)));

    TIME_point predicted_until(shown);
    predicted_until.set_ut1_jd(year_to_jd(shown->deltat_table.back().year));
    set_cell(0, 3, "DeltaT predicted until:");
    set_cell(1, 3, date_of(shown->jd_to_stamp_value(nearest_day_start(predicted_until.ut1_jd()))));
    return true;
}

void TForm2::Button1Click() {
    const auto finals = platform::open_file_dialog(
        {.title = "Open finals.data", .file_name = "finals.data", .filter = ""});
    if (!finals) return;
    if (!platform::file_exists(*finals)) {
        show_error("File finals.data not found");
        return;
    }
    const auto tai_utc = platform::open_file_dialog(
        {.title = "Open tai-utc.dat", .file_name = "tai-utc.dat", .filter = ""});
    if (!tai_utc) return;
    if (!platform::file_exists(*tai_utc)) {
        show_error("File tai-utc.dat not found");
        return;
    }
    const std::string error =
        convert_utc_files(*finals, *tai_utc, span_text_file, deltat_text_file, converted_file);
    if (!error.empty()) {
        show_error(error);
        return;
    }
    if (!platform::rename_replacing(converted_file, user_utc_file_name)) {
        for (const char* file : {span_text_file, deltat_text_file, converted_file}) {
            std::remove(file);
        }
        show_error(std::string("Unable to replace ") + user_utc_file_name +
                   ". The UTC data were not changed.");
        return;
    }
    if (!ShowCurrentUtcData()) return;
    emit UserDataChanged();
    platform::message_box("UTC data loaded. Closing\nthe UTC / Earth Rotation Data form.",
                          "UTC data", platform::MessageButtons::Ok);
    close();
}

void TForm2::Button2Click() {
    close();
}
