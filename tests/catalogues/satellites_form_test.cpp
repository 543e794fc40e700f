// The satellites window under the offscreen platform: the list that starts
// from "satell.txt", the column-click sort, the deletions and the file imports
// with their messages, the file dialog answered by the scripted responder.

#include "catalogues/satellites_form.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "platform/testing/scripted_dialogs.h"
#include "test_data.h"

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::ScriptedDialogs;

namespace {

struct Row {
    std::string name, number, id;
    bool operator==(const Row&) const = default;
};

class SatellitesWindowTest : public CatalogueFolderTest {
  protected:
    void TearDown() override {
        window.reset();
        CatalogueFolderTest::TearDown();
    }

    // Opens the window as the main window does, on "satell.txt" as given.
    void open(const std::string& satell_txt) {
        write_file("satell.txt", satell_txt);
        open();
    }
    void open() {
        if (!window) window = std::make_unique<TSatellitesOrbits>();
        close();
        window->show();
    }
    void close() {
        if (!window->isVisible()) return;
        window->Button6->click();
        ASSERT_FALSE(window->isVisible());
    }

    // What the list shows, row by row.
    std::vector<Row> rows() const {
        const QAbstractItemModel* model = window->ListView1->model();
        std::vector<Row> shown;
        for (int r = 0; r < model->rowCount(); ++r) {
            const auto text = [&](int column) {
                return model->data(model->index(r, column)).toString().toStdString();
            };
            shown.push_back({text(0), text(1), text(2)});
        }
        return shown;
    }
    std::vector<std::string> column(int c) const {
        std::vector<std::string> texts;
        for (const Row& row : rows())
            texts.push_back(c == 0 ? row.name : c == 1 ? row.number : row.id);
        return texts;
    }

    void click_column(int c) {
        QHeaderView* header = window->ListView1->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
    }

    void select_rows(const std::vector<int>& selected) {
        QItemSelectionModel* selection = window->ListView1->selectionModel();
        const QAbstractItemModel* model = window->ListView1->model();
        for (int r : selected) {
            selection->select(model->index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // "satell.txt" as the catalogue file of these sets, in designator order.
    static std::string satell_txt(std::vector<TLE_element> sets) {
        std::sort(sets.begin(), sets.end(), less_international_id);
        std::string text;
        for (const auto& e : sets) text += e.name + "\r\n" + e.line1 + "\r\n" + e.line2 + "\r\n";
        return text;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<TSatellitesOrbits> window;
};

const std::string iss2 = "2 25544  51.6366 171.9406 0007236  35.0669 325.0795 15.49740538474310";

// A set with this name, catalogue number and designator columns (positions 9-16).
TLE_element set(const std::string& name, const std::string& number, const std::string& designator) {
    std::string line1 = "1 25544U 98067A   24270.82919909  .00030039  00000+0  53678-3 0  9998";
    line1.replace(2, 5, number);
    line1.replace(9, 8, designator);
    return {name, line1, iss2};
}

const std::vector<TLE_element> three = {set(" beta", "    5", "20001A  "),
                                        set("alpha ", "25544", "20003A  "),
                                        set("Gamma", "  700", "20002A  ")};

TEST_F(SatellitesWindowTest, TheWindowAsBuilt) {
    open();
    EXPECT_EQ(window->windowTitle(), "Satellites Orbits");
    EXPECT_EQ(window->size(), QSize(521, 273));
    const QAbstractItemModel* model = window->ListView1->model();
    ASSERT_EQ(model->columnCount(), 3);
    const char* titles[] = {"Name", "Catalog n.", "International id."};
    const int widths[] = {200, 70, 90};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(window->ListView1->header()->sectionSize(c), widths[c]);
    }
    EXPECT_EQ(window->ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(window->ListView1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(window->GroupBox1->title(), "Edit satellite");
    EXPECT_EQ(window->GroupBox2->title(), "TLE elements");
    EXPECT_EQ(window->Button3->text(), "Delete selected");
    EXPECT_EQ(window->Button5->text(), "Delete not selected");
    EXPECT_EQ(window->Button4->text(), "Load from file...");
    EXPECT_EQ(window->Button1->text(), "Add from file...");
    EXPECT_EQ(window->Button2->text(), "Update from file...");
    EXPECT_EQ(window->Button6->text(), "Close");
    EXPECT_TRUE(window->OpenDialog1.title.empty());
    EXPECT_TRUE(window->OpenDialog1.filter.empty());
}

TEST_F(SatellitesWindowTest, WithoutSatellTxtTheListIsEmptyAndNothingIsSaid) {
    open();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(QFile::exists("satell.txt"));
    // An empty one is an empty catalogue.
    open("");
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(dialogs.boxes().empty());
    // A malformed one gives an empty list too, but says so, and is left as
    // it is when the user says No.
    const std::string page =
        read_file(test_data_path("catalogues/celestrak-bad-download-http503.txt"));
    dialogs.answer(MessageAnswer::No);
    open(page);
    EXPECT_TRUE(rows().empty());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text.substr(0, 61),
              "satell.txt cannot be read whole; satellites read from it: 0.\n");
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(read_file("satell.txt"), page);
}

TEST_F(SatellitesWindowTest, RowsShowTrimmedNamesNumbersAndDesignators) {
    open(satell_txt(three));
    EXPECT_EQ(rows(), (std::vector<Row>{{"Gamma", "700", "2020-002A"},
                                        {"alpha", "25544", "2020-003A"},
                                        {"beta", "5", "2020-001A"}}));
    // The catalogue keeps the name lines as read.
    EXPECT_EQ(satellites_catalogue[0].name, " beta");
}

TEST_F(SatellitesWindowTest, ColumnClicksSortAndTheOrderSurvivesAReopen) {
    open(satell_txt(three));
    EXPECT_EQ(column(0), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
    const struct {
        int column;
        std::vector<std::string> names;
    } clicks[] = {
        {0, {"beta", "alpha", "Gamma"}},  // the same column again: descending
        {1, {"alpha", "beta", "Gamma"}},  // another column: ascending, "25544" < "5" < "700"
        {1, {"Gamma", "beta", "alpha"}}, {2, {"beta", "Gamma", "alpha"}},
        {2, {"alpha", "Gamma", "beta"}}, {1, {"alpha", "beta", "Gamma"}},
    };
    for (const auto& c : clicks) {
        click_column(c.column);
        EXPECT_EQ(column(0), c.names) << c.column;
    }
    EXPECT_EQ(satellites_sort_column, 1);
    EXPECT_TRUE(satellites_sort_ascending);
    click_column(1);
    open();
    EXPECT_EQ(column(0), (std::vector<std::string>{"Gamma", "beta", "alpha"}));
    // A click beside the columns changes nothing.
    window->ListView1ColumnClick(3);
    EXPECT_EQ(satellites_sort_column, 1);
    EXPECT_FALSE(satellites_sort_ascending);
}

TEST_F(SatellitesWindowTest, DeletionsSaveAtOnceAndClearTheSelection) {
    // Taking every satellite is asked first (answered Yes here).
    const struct {
        const char* name;
        bool delete_selected;
        std::vector<int> selected;  // rows, in name order
        std::vector<TLE_element> left;
    } cases[] = {
        {"some selected", true, {0, 2}, {three[1]}},
        {"none selected", true, {}, three},
        {"all selected", true, {0, 1, 2}, {}},
        {"keep some", false, {0, 2}, {three[2], three[0]}},
        {"keep none", false, {}, {}},
        {"keep all", false, {0, 1, 2}, three},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(satell_txt(three));
        select_rows(c.selected);
        const std::size_t boxes = dialogs.boxes().size();
        if (c.left.empty()) dialogs.answer(MessageAnswer::Yes);
        (c.delete_selected ? window->Button3 : window->Button5)->click();
        EXPECT_EQ(read_file("satell.txt"), satell_txt(c.left));
        EXPECT_EQ(rows().size(), c.left.size());
        EXPECT_FALSE(window->ListView1->selectionModel()->hasSelection());
        EXPECT_EQ(dialogs.boxes().size(), boxes + (c.left.empty() ? 1 : 0));
        // The list after reopening is the one the deletion left.
        const auto after = rows();
        open();
        EXPECT_EQ(rows(), after);
    }
}

// Deleting asks nothing, so no button may take the Enter key of the list:
// a habitual Enter would take the selected satellites out of "satell.txt".
TEST_F(SatellitesWindowTest, EnterInTheListPressesNoButton) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        open(satell_txt(three));
        select_rows({0, 2});
        window->ListView1->setFocus();
        QTest::keyClick(window->ListView1, key);
        EXPECT_EQ(rows().size(), three.size());
        EXPECT_EQ(read_file("satell.txt"), satell_txt(three));
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(SatellitesWindowTest, FileButtonsLoadAddAndUpdateFromACelesTrakFile) {
    const std::string stations = read_file(test_data_path("catalogues/stations.txt"));
    const std::string celestrak = test_data_path("catalogues/celestrak-crlf.trimmed.txt");
    const std::string new_iss_line1 =
        "1 25544U 98067A   26220.18240180  .00005236  00000+0  10178-3 0  9991";
    const struct {
        const char* name;
        QPushButton* TSatellitesOrbits::*button;
        std::size_t sets;
        bool keeps_stations_only;  // SZ-17 MODULE, 2023-164C, is in stations.txt only
        bool takes_new;            // POISK, 2009-060A, is in the CelesTrak file only
    } cases[] = {
        {"load", &TSatellitesOrbits::Button4, 10, false, true},
        {"add", &TSatellitesOrbits::Button1, 27, true, true},
        {"update", &TSatellitesOrbits::Button2, 23, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(stations);
        dialogs.choose_file(celestrak);
        (window.get()->*c.button)->click();
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_EQ(rows().size(), c.sets);
        const std::string saved = read_file("satell.txt");
        EXPECT_EQ(static_cast<std::size_t>(std::count(saved.begin(), saved.end(), '\n')),
                  3 * c.sets);
        EXPECT_NE(saved.find(new_iss_line1 + "\r\n"), std::string::npos);
        EXPECT_EQ(saved.find("SZ-17 MODULE") != std::string::npos, c.keeps_stations_only);
        EXPECT_EQ(saved.find("POISK") != std::string::npos, c.takes_new);
        const auto ids = column(2);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "2009-060A") == 1, c.takes_new);
    }
    ASSERT_EQ(dialogs.file_requests().size(), 3u);
}

TEST_F(SatellitesWindowTest, AFailedImportShowsTheListThatSatellTxtHolds) {
    const std::string stations = read_file(test_data_path("catalogues/stations.txt"));
    for (const char* malformed : {"catalogues/celestrak-bad-download-http503.txt",
                                  "catalogues/celestrak-bad-download-http500-mixed.txt"}) {
        for (QPushButton* TSatellitesOrbits::*button :
             {&TSatellitesOrbits::Button4, &TSatellitesOrbits::Button1,
              &TSatellitesOrbits::Button2}) {
            open(stations);
            const auto before = rows();
            ASSERT_EQ(before.size(), 23u);
            const std::size_t shown = dialogs.boxes().size();
            dialogs.choose_file(test_data_path(malformed));
            dialogs.answer(MessageAnswer::Ok);
            (window.get()->*button)->click();
            ASSERT_EQ(dialogs.boxes().size(), shown + 1);
            EXPECT_EQ(dialogs.boxes().back().text, "Import failed");
            EXPECT_EQ(dialogs.boxes().back().caption, "Error");
            EXPECT_EQ(dialogs.boxes().back().buttons, MessageButtons::Ok);
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(read_file("satell.txt"), stations);
        }
    }
    // What is put back is the file's content, even when it changed meanwhile.
    write_file("satell.txt", satell_txt(three));
    dialogs.choose_file(test_data_path("catalogues/celestrak-bad-download-http503.txt"));
    dialogs.answer(MessageAnswer::Ok);
    window->Button4->click();
    EXPECT_EQ(column(0), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
}

TEST_F(SatellitesWindowTest, AMissingFileOrACancelledDialogChangesNothing) {
    open(satell_txt(three));
    click_column(2);
    const auto before = rows();
    dialogs.choose_file(std::string("no-such-file.txt"));
    dialogs.answer(MessageAnswer::Ok);
    window->Button4->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "Can't open file");
    EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(rows(), before);

    dialogs.choose_file(std::nullopt);
    window->Button1->click();
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(read_file("satell.txt"), satell_txt(three));
}

// Deleting every satellite asks first: "Delete not selected" with nothing
// selected would otherwise empty "satell.txt" without a word.
TEST_F(SatellitesWindowTest, DeletingEverySatelliteAsksFirst) {
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        open(satell_txt(three));
        const std::size_t boxes = dialogs.boxes().size();
        dialogs.answer(answer);
        window->Button5->click();
        ASSERT_EQ(dialogs.boxes().size(), boxes + 1);
        EXPECT_EQ(dialogs.boxes().back().text, "Delete all satellites?");
        EXPECT_EQ(dialogs.boxes().back().caption, "Warning");
        EXPECT_EQ(dialogs.boxes().back().buttons, MessageButtons::YesNo);
        const bool kept = answer == MessageAnswer::No;
        EXPECT_EQ(read_file("satell.txt"), kept ? satell_txt(three) : "");
        EXPECT_EQ(rows().size(), kept ? 3u : 0u);
    }
    // An empty catalogue has nothing to lose: nothing is asked.
    window->Button5->click();
    EXPECT_EQ(dialogs.boxes().size(), 2u);
}

// A column click, an import and the reading of the file at every activation
// keep the same satellites selected, wherever their rows go.
TEST_F(SatellitesWindowTest, TheSelectionFollowsTheSatellites) {
    open(satell_txt(three));
    select_rows({1});  // alpha
    const auto selected_names = [&] {
        std::vector<std::string> names;
        const auto shown = rows();
        for (const QModelIndex& row : window->ListView1->selectionModel()->selectedRows()) {
            names.push_back(shown[static_cast<std::size_t>(row.row())].name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    click_column(2);
    EXPECT_EQ(column(0), (std::vector<std::string>{"beta", "Gamma", "alpha"}));
    EXPECT_EQ(selected_names(), std::vector<std::string>{"alpha"});
    dialogs.choose_file(test_data_path("catalogues/stations.txt"));
    window->Button1->click();
    ASSERT_EQ(rows().size(), 26u);
    EXPECT_EQ(selected_names(), std::vector<std::string>{"alpha"});
    window->FormActivate();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"alpha"});
    // "Delete not selected" then keeps exactly the chosen satellite.
    window->Button5->click();
    EXPECT_EQ(column(0), std::vector<std::string>{"alpha"});
}

// "satell.txt" that cannot be read whole is said, with the number of sets
// read; those are shown, and the file is written over only after a Yes.
TEST_F(SatellitesWindowTest, ADamagedSatellTxtIsKeptUntilTheUserSays) {
    const std::string stations = read_file(test_data_path("catalogues/stations.txt"));
    // The real file cut inside the line 2 of its eleventh set.
    std::size_t at = 0;
    for (int line = 0; line < 3 * 10 + 2; ++line) at = stations.find('\n', at) + 1;
    const std::string cut = stations.substr(0, at + 30);

    dialogs.answer(MessageAnswer::No);
    open(cut);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              "satell.txt cannot be read whole; satellites read from it: 10.\nYes: go on with "
              "these; the next change overwrites the file.\nNo: leave the file as it is and "
              "close the window.");
    EXPECT_EQ(dialogs.boxes()[0].caption, "Warning");
    EXPECT_EQ(dialogs.boxes()[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(read_file("satell.txt"), cut);

    dialogs.answer(MessageAnswer::Yes);
    open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rows().size(), 10u);
    window->FormActivate();
    EXPECT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(read_file("satell.txt"), cut);
    // The first change saves what the list shows.
    select_rows({0});
    window->Button3->click();
    EXPECT_EQ(rows().size(), 9u);
    const std::string saved = read_file("satell.txt");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 27);
}

// A change that cannot be saved is said, naming the file; the list then shows
// what "satell.txt" holds, with the same satellites selected.
TEST_F(SatellitesWindowTest, ASaveThatFailsIsSaidAndTheListShowsTheFile) {
    const struct {
        const char* what;
        QPushButton* TSatellitesOrbits::*button;
        bool choose_file;
    } changes[] = {
        {"Add from file...", &TSatellitesOrbits::Button1, true},
        {"Load from file...", &TSatellitesOrbits::Button4, true},
        {"Delete selected", &TSatellitesOrbits::Button3, false},
        {"Delete not selected", &TSatellitesOrbits::Button5, false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        open(satell_txt(three));
        select_rows({1});
        const auto before = rows();
        if (c.choose_file) dialogs.choose_file(test_data_path("catalogues/stations.txt"));
        dialogs.answer(MessageAnswer::Ok);
        {
            const FileSizeLimit full_disk(10);
            (window.get()->*c.button)->click();
        }
        ASSERT_FALSE(dialogs.boxes().empty());
        EXPECT_EQ(dialogs.boxes().back().text,
                  "Can't save satell.txt: the file keeps its former content.");
        EXPECT_EQ(dialogs.boxes().back().caption, "Error");
        EXPECT_EQ(read_file("satell.txt"), satell_txt(three));
        EXPECT_EQ(rows(), before);
        const QModelIndexList selected = window->ListView1->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].row(), 1);
        EXPECT_EQ(QDir().entryList(QDir::Files).join(' ').toStdString(), "satell.txt");
    }
}

// "Update from file..." with an older file leaves the newer sets; satellites
// that share a designator are all kept and shown.
TEST_F(SatellitesWindowTest, FileButtonsKeepEverySatelliteAndTheNewestSet) {
    const std::string stations = read_file(test_data_path("catalogues/stations.txt"));
    open(stations);
    dialogs.choose_file(test_data_path("catalogues/stations.txt.2013"));
    window->Button2->click();
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_NE(
        read_file("satell.txt")
            .find("1 25544U 98067A   24270.82919909  .00030039  00000+0  53678-3 0  9998\r\n"),
        std::string::npos);
    EXPECT_EQ(read_file("satell.txt").find("13084.31616830"), std::string::npos);

    dialogs.choose_file(test_data_path("catalogues/tle-2line-analyst-58002B.trimmed.txt"));
    window->Button4->click();
    const auto ids = column(2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "1958-002B"), 4);
    EXPECT_EQ(column(1).size(), 6u);
}

// Opening the window reads "satell.txt" once, not again at the activation
// that comes with the showing.
TEST_F(SatellitesWindowTest, OpeningTheWindowReadsSatellTxtOnce) {
    write_file("satell.txt", satell_txt(three));
    FileOpenCounter counter("satell.txt");
    ASSERT_TRUE(counter.watching());
    open();
    QTest::qWait(20);
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_EQ(counter.openings(), 1);
    EXPECT_EQ(rows().size(), 3u);
}

// Names are Latin-1 in "satell.txt", as on the controller, and shown as
// written there. An imported name that is UTF-8 is stored in Latin-1; a
// character that Latin-1 cannot hold is stored as "?", and the window says so
// once the file is saved.
TEST_F(SatellitesWindowTest, NamesAreLatin1InSatellTxtAndShownAsWritten) {
    const std::string told_one =
        "Only Latin-1 characters can be stored: each other character in the name of 1 "
        "satellite was stored as \"?\".\n";
    const struct {
        const char* what;
        std::string name;  // as the file to import holds it
        std::string in_satell_txt;
        std::string shown;  // UTF-8
        std::string said;
    } cases[] = {
        {"ASCII", "ISS (ZARYA)  ", "ISS (ZARYA)  ", "ISS (ZARYA)", ""},
        {"Latin-1", "M\xDCLLER-SAT", "M\xDCLLER-SAT", "M\u00DCLLER-SAT", ""},
        {"UTF-8", "M\u00DCLLER-SAT", "M\xDCLLER-SAT", "M\u00DCLLER-SAT", ""},
        {"UTF-8 beyond Latin-1", "\u03A9MEGA-SAT \u00DC", "?MEGA-SAT \xDC", "?MEGA-SAT \u00DC",
         told_one + "?MEGA-SAT \u00DC (2020-001A)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (QPushButton* TSatellitesOrbits::*button :
             {&TSatellitesOrbits::Button4, &TSatellitesOrbits::Button1}) {
            open(satell_txt({three[0]}));
            const std::size_t shown = dialogs.boxes().size();
            write_file("import.txt",
                       c.name + "\n" + set("", "    5", "20001A  ").line1 + "\n" + iss2 + "\n");
            dialogs.choose_file(std::string("import.txt"));
            if (!c.said.empty()) dialogs.answer(MessageAnswer::Ok);
            (window.get()->*button)->click();
            EXPECT_EQ(read_file("satell.txt"),
                      satell_txt({set(c.in_satell_txt, "    5", "20001A  ")}));
            EXPECT_EQ(column(0), std::vector<std::string>{c.shown});
            if (c.said.empty()) {
                EXPECT_EQ(dialogs.boxes().size(), shown);
            } else {
                ASSERT_EQ(dialogs.boxes().size(), shown + 1);
                EXPECT_EQ(dialogs.boxes().back().text, c.said);
                EXPECT_EQ(dialogs.boxes().back().caption, "Warning");
                EXPECT_EQ(dialogs.boxes().back().buttons, MessageButtons::Ok);
            }
            // Opened again, the list shows what "satell.txt" holds, as written.
            open();
            EXPECT_EQ(column(0), std::vector<std::string>{c.shown});
        }
    }
    // A name that an earlier build wrote as UTF-8 is shown as the controller
    // shows it, so that the user sees what it will show.
    open(satell_txt({set("M\u00DCLLER", "    5", "20001A  ")}));
    EXPECT_EQ(column(0), std::vector<std::string>{"M\u00C3\u009CLLER"});
}

// Of many names that lost characters, the message names the first ten in
// the catalogue's order and counts the others.
TEST_F(SatellitesWindowTest, ManyNamesThatLostCharactersAreCounted) {
    open("");
    std::string file;
    std::string said =
        "Only Latin-1 characters can be stored: each other character in the names of 12 "
        "satellites was stored as \"?\".";
    for (int i = 1; i <= 12; ++i) {
        char designator[9];
        std::snprintf(designator, sizeof designator, "20%03dA  ", i);
        const TLE_element e = set("\u0160AT " + std::to_string(i), "    5", designator);
        file += e.name + "\n" + e.line1 + "\n" + e.line2 + "\n";
        if (i <= 10) said += "\n?AT " + std::to_string(i) + " (" + tle_international_id(e) + ")";
    }
    said += "\nand 2 more.";
    write_file("import.txt", file);
    dialogs.choose_file(std::string("import.txt"));
    dialogs.answer(MessageAnswer::Ok);
    window->Button1->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, said);
    EXPECT_EQ(rows().size(), 12u);
}

}  // namespace
