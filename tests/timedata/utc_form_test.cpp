// The UTC / Earth rotation window under the offscreen platform: the window as
// built, the choice of the data shown, and the import of finals.data and
// tai-utc.dat through the file dialogs, with its boxes and failures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "test_data.h"
#include "timedata/utc_bin.h"
#include "timedata/utc_form.h"
#include "update/UpdaterMain.h"
#include "utc_bin_image.h"
#include "work_folder_test.h"

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::FakeSerialSystem;
using platform::testing::ScriptedDialogs;

namespace {

const std::string no_user_data = "No user UTC data loaded.";
const char* const loaded_text = "UTC data loaded. Closing\nthe UTC / Earth Rotation Data form.";

std::string sample_path(const std::string& name) {
    return test_data_path("timedata/" + name);
}

QByteArray contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A UTC data file with the given last observation; its last span starts on
// 2017-01-01 and its last DeltaT row is of the year 2000 + rows - 1.
void write_utc(const std::string& name, TIME_date last_observation, int rows = 12) {
    file_parts parts(rows);
    parts.last_observation = last_observation;
    write_image(name, parts.build());
}

// A UTC data file told apart from write_utc's by its last leap second
// (2012-06-30) and its last DeltaT row (2021.0, which falls on 2020-12-31 at
// 18:00 and shows as the nearest day, 2021-01-01).
void write_other_utc(const std::string& name, TIME_date last_observation) {
    file_parts parts(22);
    parts.last_observation = last_observation;
    parts.spans[1] = {2012, 7, 1, 35.0, 0.0F, 0.0F};
    write_image(name, parts.build());
}

struct Grid {
    std::string rows[3][2];  // rows 1 to 3, columns 0 and 1
};

const Grid user_grid = {{{"Last observation:", "2020-04-27"},
                         {"Last leap second in UTC data:", "2016-12-31"},
                         {"DeltaT predicted until:", "2011-01-01"}}};
const Grid empty_grid = {{{no_user_data, ""}, {"", ""}, {"", ""}}};

class UtcFormTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        main_window = std::make_unique<TForm1>();
        Form1 = main_window.get();
    }
    void TearDown() override {
        window.reset();
        main_window.reset();
        WorkFolderTest::TearDown();
    }

    // Creates the window as the program does at start, and shows it.
    void create() {
        window = std::make_unique<TForm2>();
        Form2 = window.get();
        QObject::connect(window.get(), &TForm2::UserDataChanged, main_window.get(),
                         &TForm1::ShowUserDataStatus);
        window->show();
    }

    // The window over "user_utc.bin" observed until 2019-01-01, its bytes kept
    // to compare with after an import that must change nothing.
    void create_over_old_data() {
        write_utc("user_utc.bin", {2019, 1, 1});
        old_data = contents("user_utc.bin");
        create();
    }
    // The window still open, "user_utc.bin" and the grid as they were, and
    // no other file beside it.
    void expect_old_data_kept() const {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(contents("user_utc.bin"), old_data);
        EXPECT_EQ(cell(1, 1), "2019-01-01");
        EXPECT_EQ(QDir().entryList(QDir::Files | QDir::System).join(' '), "user_utc.bin");
    }

    std::string cell(int column, int row) const {
        const QTableWidgetItem* item = window->StringGrid1->item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string();
    }

    void expect_grid(const Grid& grid) const {
        for (int row = 1; row <= 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                EXPECT_EQ(cell(column, row), grid.rows[row - 1][column]) << column << ", " << row;
            }
        }
        EXPECT_EQ(cell(0, 0), "");
        EXPECT_EQ(cell(1, 0), "");
    }

    // "Import files..." with the two answers of the file dialogs (nothing =
    // cancelled).
    void import(std::optional<std::string> finals, std::optional<std::string> tai_utc = {}) {
        dialogs.choose_file(std::move(finals));
        if (tai_utc) dialogs.choose_file(std::move(tai_utc));
        window->Button1->click();
        EXPECT_EQ(dialogs.unanswered(), 0u);
    }

    void expect_one_error(const std::string& text) const {
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, text);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
        EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::Ok);
        EXPECT_TRUE(window->isVisible());
    }

    FakeSerialSystem serial;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> main_window;
    std::unique_ptr<TForm2> window;
    QByteArray old_data;
};

TEST_F(UtcFormTest, TheWindowAsBuilt) {
    create();
    EXPECT_EQ(window->windowTitle(), "UTC / Earth rotation data");
    EXPECT_EQ(window->size(), QSize(472, 251));
    EXPECT_EQ(window->Label1->text(), "Current UTC data");
    EXPECT_EQ(window->Button1->text(), "Import files...");
    EXPECT_EQ(window->Button2->text(), "Close");

    QTableWidget* grid = window->StringGrid1;
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_TRUE(grid->isRowHidden(0));
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(grid->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(grid->columnWidth(0), 220);
    EXPECT_EQ(grid->rowHeight(1), 16);

    EXPECT_TRUE(window->Memo1->isReadOnly());
    const QStringList lines = window->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0],
              "You can update UTC data by importing two files provided by the U.S. Naval "
              "Observatory.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2],
              "The file tai-utc.dat contains the table of leap seconds, and can be downloaded "
              "from:");
    EXPECT_TRUE(lines[3].startsWith("https://")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith("/ser7/tai-utc.dat"));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5],
              "The file finals.data contains the values of deltaT, measured and predicted, and "
              "can be ");
    EXPECT_EQ(lines[6], "downloaded from:");
    EXPECT_EQ(lines[7], QString(lines[3]).replace("/ser7/tai-utc.dat", "/ser7/finals.data"));

    // Tab order (the grid is no tab stop), passing over the memo's inner parts.
    const QList<QWidget*> order = {window->Button1, window->Memo1, window->Button2};
    QList<QWidget*> chain = {window->Button1};
    for (QWidget* w = window->Button1->nextInFocusChain(); w != window->Button1;
         w = w->nextInFocusChain()) {
        if (order.contains(w)) chain.append(w);
    }
    EXPECT_EQ(chain, order);
}

// Which file the grid shows: "user_utc.bin", or "utc.bin" when its last
// observation is later; never "utc.bin" alone.
TEST_F(UtcFormTest, TheGridShowsTheDataInEffect) {
    const Grid other_grid = {{{"Last observation:", "2020-05-02"},
                              {"Last leap second in UTC data:", "2012-06-30"},
                              {"DeltaT predicted until:", "2021-01-01"}}};
    const struct {
        const char* what;
        std::optional<TIME_date> user, other;
        const Grid& grid;
    } cases[] = {
        {"user data only", TIME_date{2020, 4, 27}, std::nullopt, user_grid},
        {"the same last observation", TIME_date{2020, 4, 27}, TIME_date{2020, 4, 27}, user_grid},
        {"utc.bin older", TIME_date{2020, 4, 27}, TIME_date{2020, 4, 26}, user_grid},
        {"utc.bin newer", TIME_date{2020, 4, 27}, TIME_date{2020, 5, 2}, other_grid},
        {"utc.bin alone", std::nullopt, TIME_date{2020, 5, 2}, empty_grid},
        {"no file", std::nullopt, std::nullopt, empty_grid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove("user_utc.bin");
        QFile::remove("utc.bin");
        if (c.user) write_utc("user_utc.bin", *c.user);
        if (c.other) write_other_utc("utc.bin", *c.other);
        create();
        expect_grid(c.grid);
        EXPECT_EQ(window->ShowCurrentUtcData(), c.user.has_value());
    }

    // A user file that the loader refuses counts as none, and is said to be
    // damaged: one cut short, and one whose DeltaT rows are out of order.
    const Grid damaged_grid = {
        {{no_user_data, "File user_utc.bin is damaged."}, {"", ""}, {"", ""}}};
    write_other_utc("utc.bin", {2020, 5, 2});
    QFile::remove("user_utc.bin");
    QFile cut("user_utc.bin");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("UTCBIN00 cut short");
    cut.close();
    create();
    expect_grid(damaged_grid);
    QFile::remove("user_utc.bin");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(sample_path("user_utc.bin.rows-out-of-order")),
                            "user_utc.bin"));
    create();
    expect_grid(damaged_grid);
}

// The published files, trimmed: the new dates, the success box, and the main
// window's items page already up to date while the box is open.
TEST_F(UtcFormTest, AnImportOfPublishedFiles) {
    main_window->ShowUserDataStatus();
    ASSERT_EQ(main_window->Label14->text(), "No user data");
    create();
    expect_grid(empty_grid);

    std::string label_behind_box;
    Grid grid_behind_box;
    dialogs.while_box_open([&](const platform::testing::ShownBox&) {
        label_behind_box = main_window->Label14->text().toStdString();
        for (int row = 1; row <= 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                grid_behind_box.rows[row - 1][column] = cell(column, row);
            }
        }
    });
    dialogs.answer(MessageAnswer::Ok);
    import(sample_path("finals2000A.data.2020-observed-end"), sample_path("tai-utc.dat"));

    ASSERT_EQ(dialogs.file_requests().size(), 2u);
    EXPECT_EQ(dialogs.file_requests()[0].title, "Open finals.data");
    EXPECT_EQ(dialogs.file_requests()[0].file_name, "finals.data");
    EXPECT_EQ(dialogs.file_requests()[1].title, "Open tai-utc.dat");
    EXPECT_EQ(dialogs.file_requests()[1].file_name, "tai-utc.dat");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, loaded_text);
    EXPECT_EQ(dialogs.boxes()[0].caption, "UTC data");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::Ok);

    EXPECT_EQ(label_behind_box, "Last update: 2020-04-27");
    // Observed to 2020-04-30 (used line 20 is 04-27), predicted to 2020-06-21,
    // whose decimal year, stored as an f32, falls late on 06-20: the rows are
    // whole days, so the nearest one is shown.
    const Grid imported = {{{"Last observation:", "2020-04-27"},
                            {"Last leap second in UTC data:", "2016-12-31"},
                            {"DeltaT predicted until:", "2020-06-21"}}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(grid_behind_box.rows[row][column], imported.rows[row][column]);
        }
    }
    expect_grid(imported);
    EXPECT_FALSE(window->isVisible());

    // The output is in place; the two text files stay for the next import.
    EXPECT_NE(load_utc_bin("user_utc.bin"), nullptr);
    EXPECT_FALSE(QFile::exists("___user_utc.bin.temp"));
    EXPECT_TRUE(QFile::exists("___user_utc.dat"));
    EXPECT_TRUE(QFile::exists("___user_deltat.dat"));
}

// Cancelling either dialog, or choosing a file that is not there, leaves
// everything as it was; only a missing file says so.
TEST_F(UtcFormTest, CancelledOrMissingChoicesConvertNothing) {
    const std::string finals = sample_path("finals2000A.data.2020-observed-end");
    const std::string absent = QDir::current().filePath("absent").toStdString();
    const struct {
        const char* what;
        std::optional<std::string> finals, tai_utc;
        std::size_t file_dialogs;
        const char* box;  // nullptr: no box
    } cases[] = {
        {"first dialog cancelled", std::nullopt, std::nullopt, 1, nullptr},
        {"second dialog cancelled", finals, std::nullopt, 2, nullptr},
        {"finals.data missing", absent, std::nullopt, 1, "File finals.data not found"},
        {"tai-utc.dat missing", finals, absent, 2, "File tai-utc.dat not found"},
    };
    create_over_old_data();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs answers;
        if (c.box != nullptr) answers.answer(MessageAnswer::Ok);
        answers.choose_file(c.finals);
        if (c.file_dialogs == 2) answers.choose_file(c.tai_utc);
        window->Button1->click();
        EXPECT_EQ(answers.unanswered(), 0u);
        EXPECT_EQ(answers.file_requests().size(), c.file_dialogs);
        if (c.box == nullptr) {
            EXPECT_TRUE(answers.boxes().empty());
        } else {
            ASSERT_EQ(answers.boxes().size(), 1u);
            EXPECT_EQ(answers.boxes()[0].text, c.box);
            EXPECT_EQ(answers.boxes()[0].caption, "Error");
        }
        EXPECT_FALSE(QFile::exists("___user_utc.dat"));
        expect_old_data_kept();
    }
}

// A conversion that fails shows its own text; "user_utc.bin" and the grid stay
// as they were, and none of the conversion's files stays. Files of the wrong
// kind are refused the same way; a full disk by the folder and its reason.
TEST_F(UtcFormTest, AFailedConversionChangesNothing) {
    const std::string html = test_data_path("catalogues/celestrak-bad-download-http503.txt");
    const std::string finals = sample_path("finals2000A.data.2020-observed-end");
    const std::string tai_utc = sample_path("tai-utc.dat");
    const struct {
        const char* what;
        std::string finals, tai_utc, message;
        const char* full_file = nullptr;  // a file of the conversion on a full disk
    } cases[] = {
        {"tai-utc.dat without the 2012 leap second", sample_path("finals2000A.data.2012-leap"),
         sample_path("tai-utc.dat.2009"),
         "inconsistent leap seconds at 2012.50239562 in line 50 of file " +
             sample_path("finals2000A.data.2012-leap") + ". Try updating time files.\n"},
        {"a web page as finals.data", html, tai_utc, "no UT1-UTC values in file " + html + "\n"},
        {"the two files swapped", tai_utc, finals,
         "unrecognized format in line 1 of file " + finals + "\n"},
        {"a full disk", finals, tai_utc,
         "can't write the UTC data in folder " + QDir::currentPath().toStdString() + ": " +
             std::strerror(ENOSPC) + "\n",
         "___user_deltat.dat"},
    };
    create_over_old_data();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.full_file != nullptr) {
            ASSERT_TRUE(QFile::link("/dev/full", c.full_file));
        }
        ScriptedDialogs answers;
        answers.answer(MessageAnswer::Ok);
        answers.choose_file(c.finals);
        answers.choose_file(c.tai_utc);
        window->Button1->click();
        ASSERT_EQ(answers.boxes().size(), 1u);
        EXPECT_EQ(answers.boxes()[0].text, c.message);
        EXPECT_EQ(answers.boxes()[0].caption, "Error");
        expect_old_data_kept();
    }
}

// The new file cannot take the place of "user_utc.bin" (here a folder stands
// there): an "Error" box, no reload, no success box, and the folder untouched.
TEST_F(UtcFormTest, ARenameThatFailsEndsTheImport) {
    ASSERT_TRUE(QDir().mkpath("user_utc.bin"));
    QFile kept("user_utc.bin/kept");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    write_other_utc("utc.bin", {2020, 5, 2});
    create();

    dialogs.answer(MessageAnswer::Ok);
    import(sample_path("finals2000A.data.2020-observed-end"), sample_path("tai-utc.dat"));
    expect_one_error("Unable to replace user_utc.bin. The UTC data were not changed.");
    expect_grid(empty_grid);
    EXPECT_EQ(contents("user_utc.bin/kept"), "kept");
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::System).join(' '), "utc.bin");
    EXPECT_EQ(main_window->Label14->text(), "No user data");
}

// "Edit..." of the UTC data item shows the window modally and refreshes the
// items page when it closes; "Close" closes it.
TEST_F(UtcFormTest, TheMainWindowShowsItModally) {
    create();
    window->hide();
    main_window->ShowUserDataStatus();
    bool shown_modally = false;
    QTimer::singleShot(0, window.get(), [&] {
        shown_modally = window->isVisible() && window->isModal();
        // Data that arrive while it is open show on the items page afterwards.
        write_utc("user_utc.bin", {2020, 4, 27});
        window->Button2->click();
    });
    main_window->Button8->click();
    EXPECT_TRUE(shown_modally);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(main_window->Label14->text(), "Last update: 2020-04-27");
    EXPECT_TRUE(dialogs.boxes().empty());
}

}  // namespace
