// The comet and asteroid windows and their edit dialogs under the offscreen
// platform: Add, Modify and Delete through the dialogs, the values the boxes
// show and store, and the two imports with their failures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScreen>
#include <QSize>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/comet_form.h"
#include "catalogues/comet_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_editing.h"
#include "platform/testing/fake_foreign_settings.h"
#include "platform/testing/scripted_dialogs.h"
#include "test_data.h"
#include "text/decimal_text.h"

// Sizes in the failures as width x height.
static void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << " x " << size.height();
}

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::FakeForeignSettings;
using platform::testing::ScriptedDialogs;
using platform::testing::ShownBox;

// Settings key under which the planetarium program's Installed and InstallPath values are stored
// in the fakes below.
const platform::ForeignSettingsKey orinda{"Velcaro", "Orinda", "AppData"};

// An asteroid-kind record whose number is its designation read by decimal_int; a is 1 unless given
// and e is 0.1; the comet windows are given these records too, and tests that need comet_kind set
// it themselves.
ORBIT_element record(const char* designation, const char* name, double a = 1.0) {
    ORBIT_element r = new_orbit_record(asteroid_kind);
    set_record_text(r.designation, sizeof r.designation, designation);
    set_record_text(r.name, sizeof r.name, name);
    r.number = decimal_int(designation);
    r.semi_major_axis = a;
    r.eccentricity = 0.1;
    return r;
}

std::vector<std::string> names(const std::vector<ORBIT_element>& table) {
    std::vector<std::string> all;
    for (const auto& r : table) all.emplace_back(r.name);
    return all;
}

// Builds both catalogue windows and both edit dialogs for each test on top of the catalogue
// folder, scripts message boxes and file choices through dialogs, and counts the edit-dialog
// actions still to run.
class OrbitWindowsTest : public CatalogueFolderTest {
  protected:
    // Each dialog is made with its window, and the global pointers are set to these objects so
    // that the windows' code reaches the windows and dialogs of this test.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CatalogueFolderTest::SetUp());
        comets = std::make_unique<TCometOrbits>();
        comet = std::make_unique<TCometOrbit>(comets.get());
        asteroids = std::make_unique<TAsteroidOrbits>();
        asteroid = std::make_unique<TAsteroidOrbit>(asteroids.get());
        CometOrbits = comets.get();
        CometOrbit = comet.get();
        AsteroidOrbits = asteroids.get();
        AsteroidOrbit = asteroid.get();
    }
    void TearDown() override {
        // Every scripted answer must have been used and every expected dialog shown; the globals
        // are cleared before the objects are destroyed, so none of them points to a freed window.
        EXPECT_EQ(dialogs.unanswered(), 0u);
        EXPECT_EQ(dialog_actions_left_, 0) << "an edit dialog expected by the test was not shown";
        CometOrbits = nullptr;
        CometOrbit = nullptr;
        AsteroidOrbits = nullptr;
        AsteroidOrbit = nullptr;
        asteroid.reset();
        asteroids.reset();
        comet.reset();
        comets.reset();
        CatalogueFolderTest::TearDown();
    }

    // Runs act once the dialog is shown modally, from inside its exec(). act
    // ends by clicking OK or Cancel, so that the test never waits on it.
    void when_shown(QDialog* dialog, std::function<void()> act) {
        // The count goes up before the dialog runs, so a dialog that never opens leaves it above
        // zero for TearDown to report.
        ++dialog_actions_left_;
        // The timer belongs to the dialog and, with interval 0, fires on each pass of the event
        // loop that the dialog's exec() runs; it does nothing until the dialog is visible.
        auto* timer = new QTimer(dialog);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, dialog, [this, dialog, timer, act] {
            if (!dialog->isVisible()) return;
            // Stopping and deleting the timer before act makes the action run once only, even if
            // act itself spins the event loop.
            timer->stop();
            timer->deleteLater();
            // The count goes down before act, so an assertion that ends act early still counts the
            // dialog as shown.
            --dialog_actions_left_;
            act();
        });
        timer->start();
    }

    // Writes the catalogue file and shows the window on it.
    void show_comets(const std::vector<ORBIT_element>& table) {
        // The table goes to the file and is then emptied, so what the window shows must come from
        // reading the file.
        comet_table = table;
        save_comets();
        comet_table.clear();
        comets->show();
        comets->FormActivate();
    }
    void show_asteroids(const std::vector<ORBIT_element>& table) {
        asteroid_table = table;
        save_asteroids();
        asteroid_table.clear();
        asteroids->show();
        asteroids->FormActivate();
    }

    // Rows are added to whatever is selected already, each as a whole row; the order given does
    // not decide which row counts as first, as the Modify after the asteroid Delete shows.
    static void select_rows(QTableView* list, std::initializer_list<int> rows) {
        for (int row : rows) {
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static std::vector<std::string> captions(const QTableView* list) {
        std::vector<std::string> all;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            all.push_back(list->model()->index(row, 0).data().toString().toStdString());
        }
        return all;
    }
    // Sorted by row, so the result does not depend on the order in which rows were selected.
    static std::vector<std::string> selected_captions(const QTableView* list) {
        QModelIndexList rows = list->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> all;
        for (const QModelIndex& row : rows) all.push_back(row.data().toString().toStdString());
        return all;
    }
    // Makes the dialog the active window, as a window manager does with a
    // dialog just shown: the keyboard goes to its focus box.
    static void activate(QDialog* dialog) {
        // processEvents lets the activation request take effect before the check that it did.
        dialog->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), dialog);
    }
    // Whether the list on the screen shows what it holds now: a list that is
    // not told of a change goes on showing the old texts.
    static bool screen_is_current(QTableView* list) {
        // Pending paints run first, so the screen holds everything the list has drawn so far.
        QCoreApplication::processEvents();
        QWidget* viewport = list->viewport();
        // The viewport's corner in window coordinates locates the part of the window that shows
        // the list.
        const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
        const QImage shown = viewport->window()
                                 ->windowHandle()
                                 ->screen()
                                 ->grabWindow(viewport->window()->winId(), at.x(), at.y(),
                                              viewport->width(), viewport->height())
                                 .toImage();
        // A null grab counts as not current; the fresh rendering is converted to the grab's pixel
        // format so that only the pixels are compared.
        return !shown.isNull() &&
               shown == viewport->grab().toImage().convertToFormat(shown.format());
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<TCometOrbits> comets;
    std::unique_ptr<TCometOrbit> comet;
    std::unique_ptr<TAsteroidOrbits> asteroids;
    std::unique_ptr<TAsteroidOrbit> asteroid;

  private:
    // when_shown actions that have not run yet; TearDown expects zero.
    int dialog_actions_left_ = 0;
};

TEST_F(OrbitWindowsTest, FormsCarryTheirCaptionsAndListSettings) {
    EXPECT_EQ(comets->windowTitle(), "Comet Orbits");
    EXPECT_EQ(comet->windowTitle(), "Comet Orbit");
    EXPECT_EQ(asteroids->windowTitle(), "Asteroid Orbits");
    EXPECT_EQ(asteroid->windowTitle(), "Asteroid Orbit");
    EXPECT_EQ(comets->GroupBox1->title(), "Edit comet");
    EXPECT_EQ(asteroids->GroupBox1->title(), "Edit asteroid");
    EXPECT_EQ(comets->GroupBox2->title(), "Import parameters from");
    // The comet list selects one row at a time, the asteroid list any number of rows.
    EXPECT_EQ(comets->ListView1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(asteroids->ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    for (const QTableView* list : {comets->ListView1, asteroids->ListView1}) {
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(list->model()->columnCount(), 1);
        EXPECT_EQ(list->columnWidth(0), 213);
    }
    EXPECT_EQ(comet->Label2->text(), "Perihelion distance (AU)");
    EXPECT_EQ(asteroid->Label2->text(), "Major semiaxis (AU)");
    EXPECT_EQ(asteroid->Label11->text(), "Number");
    EXPECT_EQ(asteroid->Label9->text(), "Parameter g");
    // OK is the comet dialog's default button, so Enter in its boxes presses it.
    EXPECT_TRUE(comet->Button1->isDefault());
}

TEST_F(OrbitWindowsTest, AddWithOkAppendsTheTemplateAndCancelChangesNothing) {
    show_comets({record("CK20F030", "C/2020 F3 (NEOWISE)")});
    const std::string before = read_file("comet.dat");

    // Button2 is Cancel: the file and the table stay as they were.
    when_shown(comet.get(), [&] { comet->Button2->click(); });
    comets->Button1->click();
    EXPECT_EQ(read_file("comet.dat"), before);
    EXPECT_EQ(comet_table.size(), 1u);

    std::vector<QString> shown;
    // The boxes are read before OK, so they show the template as the dialog fills it in.
    when_shown(comet.get(), [&] {
        for (QLineEdit* box : {comet->Edit1, comet->Edit2, comet->Edit3, comet->Edit8, comet->Edit9,
                               comet->Edit10}) {
            shown.push_back(box->text());
        }
        comet->Button1->click();
    });
    comets->Button1->click();
    // q, e and the epoch are shown with six decimals and the magnitudes with two; with e = 1 the q
    // box shows a itself, 1.
    EXPECT_EQ(shown, (std::vector<QString>{"", "1.000000", "1.000000", "2451545.000000", "12.00",
                                           "4.00"}));
    // The empty designation sorts first.
    EXPECT_EQ(captions(comets->ListView1), (std::vector<std::string>{"", "C/2020 F3 (NEOWISE)"}));
    // The file is read back, so the checks below see what Add stored, not just what the list
    // shows.
    comet_table.clear();
    ASSERT_EQ(load_comets(), 0);
    ASSERT_EQ(comet_table.size(), 2u);
    const ORBIT_element& added = comet_table[0];
    EXPECT_EQ(added.kind, comet_kind);
    EXPECT_EQ(added.semi_major_axis, 1.0);
    EXPECT_EQ(added.eccentricity, 1.0);
    EXPECT_EQ(added.epoch, 2451545.0);
    EXPECT_EQ(added.magnitude_h, 12.0f);
    EXPECT_EQ(added.magnitude_g, 4.0f);

    // The number box takes 433 and the name box Eros; the caption joins them with three spaces.
    when_shown(asteroid.get(), [&] {
        asteroid->Edit11->setText("433");
        asteroid->Edit1->setText("Eros");
        asteroid->Button1->click();
    });
    // The window is shown first so that Add works on the table it has read.
    asteroids->show();
    asteroids->Button1->click();
    ASSERT_EQ(asteroid_table.size(), 1u);
    EXPECT_EQ(asteroid_table[0].kind, asteroid_kind);
    EXPECT_EQ(asteroid_table[0].number, 433);
    EXPECT_EQ(captions(asteroids->ListView1), (std::vector<std::string>{"433   Eros"}));
}

// What the dialogs show for a record and what they store from typed text.
TEST_F(OrbitWindowsTest, DialogConversions) {
    // Comet cases trace q = a(1 − e) and back: a = 2, e = 0.5 shows q = 1.000000, and typed q = 3
    // with e = 0.25 stores a = 3 / 0.75 = 4; with the typed e = 1.2 or 1 the typed q is stored as
    // a unchanged, and a parabola's box shows a itself.
    const struct {
        const char* what;
        bool asteroid;
        double a, e;
        const char* shown_first;  // q or a
        const char* typed_first;  // q or a
        const char* typed_e;
        double stored_a;
    } cases[] = {
        {"comet ellipse", false, 2.0, 0.5, "1.000000", "3", "0.25", 4.0},
        {"comet hyperbola", false, 2.0, 0.5, "1.000000", "0.9", "1.2", 0.9},
        {"comet parabola", false, 1.5, 1.0, "1.500000", "2", "1", 2.0},
        {"comet with blanks before q", false, 1.5, 1.0, "1.500000", "  2.5xyz", "1", 2.5},
        {"comet text that is no number", false, 1.5, 1.0, "1.500000", "abc", "abc", 0.0},
        {"asteroid keeps a", true, 2.7, 0.08, "2.700000", "3", "0.25", 3.0},
    };
    // Typed text is read from its start: leading blanks are skipped and trailing letters ignored,
    // so "  2.5xyz" gives 2.5; text that is no number gives 0, and q = 0 with e = 0 stores a = 0.
    // The asteroid dialog shows and stores a directly.
    for (const auto& c : cases) {
        ORBIT_element r = new_orbit_record(c.asteroid ? asteroid_kind : comet_kind);
        r.semi_major_axis = c.a;
        r.eccentricity = c.e;
        r.inclination = 0.5;
        QDialog* dialog = c.asteroid ? static_cast<QDialog*>(asteroid.get()) : comet.get();
        QLineEdit* first = c.asteroid ? asteroid->Edit2 : comet->Edit2;
        QLineEdit* e = c.asteroid ? asteroid->Edit3 : comet->Edit3;
        QLineEdit* inclination = c.asteroid ? asteroid->Edit5 : comet->Edit5;
        QPushButton* ok = c.asteroid ? asteroid->Button1 : comet->Button1;
        QString shown_first, shown_inclination;
        when_shown(dialog, [&] {
            shown_first = first->text();
            shown_inclination = inclination->text();
            first->setText(c.typed_first);
            e->setText(c.typed_e);
            inclination->setText("90");
            ok->click();
        });
        // Both dialogs get the record because the case picks one of them; exec() is called
        // directly, with no catalogue window involved, and the action runs inside it.
        comet->element = &r;
        asteroid->element = &r;
        EXPECT_EQ(dialog->exec(), QDialog::Accepted) << c.what;
        EXPECT_EQ(shown_first.toStdString(), c.shown_first) << c.what;
        // The inclination box shows degrees: 0.5 rad × 180 / π = 28.647890; the typed 90 is stored
        // as π / 2.
        EXPECT_EQ(shown_inclination.toStdString(), "28.647890") << c.what;
        EXPECT_EQ(r.semi_major_axis, c.stored_a) << c.what;
        EXPECT_EQ(r.inclination, 1.5707963267948966) << c.what;
    }
}

TEST_F(OrbitWindowsTest, ModifyStoresWhatTheBoxesShow) {
    ORBIT_element c = record("CK20F030", "C/2020 F3 (NEOWISE)", 10.0);
    c.kind = comet_kind;
    c.eccentricity = 0.123456789;
    c.magnitude_h = 5.678f;
    c.perihelion_argument = 1.23456789012345;
    c.osculation_epoch = 2459037.5;
    c.flag = true;
    // By designation, 0001P sorts before CK20F030, so the edited record is row 1.
    show_comets({record("0001P", "1P/Halley"), c});
    select_rows(comets->ListView1, {1});
    // OK is clicked without typing anything, so the values stored are those the boxes showed.
    when_shown(comet.get(), [&] { comet->Button1->click(); });
    comets->Button2->click();

    comet_table.clear();
    ASSERT_EQ(load_comets(), 0);
    ASSERT_EQ(comet_table.size(), 2u);
    const ORBIT_element& m = comet_table[1];
    EXPECT_STREQ(m.name, "C/2020 F3 (NEOWISE)");
    EXPECT_STREQ(m.designation, "CK20F030");
    // Each value is stored as rounded in its box: e shows six decimals, 0.123456789 giving
    // 0.123457, and H two, 5.678 giving 5.68.
    EXPECT_EQ(m.eccentricity, 0.123457);
    EXPECT_EQ(m.magnitude_h, 5.68f);
    // The argument goes through a box of degrees with six decimals: 1.23456789012345 rad shows
    // 70.735530 and is stored back in radians.
    EXPECT_EQ(m.perihelion_argument, 70.735530 * degrees_to_radians);
    // The q box showed 10 × (1 − 0.123456789) = 8.76543211, rounded to 8.765432, and a is
    // recomputed from it with the rounded e.
    EXPECT_DOUBLE_EQ(m.semi_major_axis, 8.765432 / (1.0 - 0.123457));
    // The osculation epoch and the flag come through the dialog unchanged.
    EXPECT_EQ(m.osculation_epoch, 2459037.5);
    EXPECT_TRUE(m.flag);
    EXPECT_STREQ(comet_table[0].name, "1P/Halley");
}

TEST_F(OrbitWindowsTest, NamesAndNumbersAreCutAndRead) {
    // The name is cut to 63 characters and the designation keeps the typed text up to 15; the
    // number is the leading decimal digits after blanks: (433) and A0001 give 0, "  12 Victoria"
    // gives 12, and twenty digits stop at the largest int32, 2147483647.
    const struct {
        const char* typed;
        std::string designation;
        std::int32_t number;
    } cases[] = {{"433", "433", 433},
                 {"(433)", "(433)", 0},
                 {"A0001", "A0001", 0},
                 {"  12 Victoria", "  12 Victoria", 12},
                 {"12345678901234567890", "123456789012345", 2147483647}};
    for (const auto& c : cases) {
        ORBIT_element r = new_orbit_record(asteroid_kind);
        asteroid->element = &r;
        when_shown(asteroid.get(), [&] {
            asteroid->Edit1->setText(QString(70, 'N'));
            asteroid->Edit11->setText(c.typed);
            asteroid->Button1->click();
        });
        asteroid->exec();
        EXPECT_EQ(std::string(r.name), std::string(63, 'N'));
        EXPECT_EQ(std::string(r.designation), c.designation);
        EXPECT_EQ(r.number, c.number) << c.typed;
    }
    // The comet dialog cuts its name to 63 characters as well.
    ORBIT_element r = new_orbit_record(comet_kind);
    comet->element = &r;
    when_shown(comet.get(), [&] {
        comet->Edit1->setText(QString(70, 'C'));
        comet->Button1->click();
    });
    comet->exec();
    EXPECT_EQ(std::string(r.name), std::string(63, 'C'));
}

TEST_F(OrbitWindowsTest, ModifyAndDeleteWithNothingSelectedDoNothing) {
    show_comets({record("0001P", "1P/Halley")});
    show_asteroids({record("1", "Ceres")});
    const std::string comets_before = read_file("comet.dat");
    for (QPushButton* b :
         {comets->Button2, comets->Button3, asteroids->Button2, asteroids->Button3}) {
        b->click();
    }
    // Neither a message box nor an edit dialog comes up, and the file is unchanged.
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(comet->isVisible());
    EXPECT_EQ(read_file("comet.dat"), comets_before);
}

// Enter in a list presses none of the window's buttons: through "Add" two
// habitual Enters would store an empty record in the catalogue.
TEST_F(OrbitWindowsTest, EnterInTheListPressesNoButton) {
    show_comets({record("0001P", "1P/Halley")});
    show_asteroids({record("1", "Ceres")});
    const struct {
        const char* file;
        QTableView* list;
        QDialog* dialog;
        QPushButton* ok;
        const std::vector<ORBIT_element>& table;
    } windows[] = {
        {"comet.dat", comets->ListView1, comet.get(), comet->Button1, comet_table},
        {"asteroid.dat", asteroids->ListView1, asteroid.get(), asteroid->Button1, asteroid_table},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.file);
        const std::string before = read_file(w.file);
        // Should the edit dialog come up, the second Enter is its OK.
        QTimer second_enter;
        second_enter.setInterval(0);
        QObject::connect(&second_enter, &QTimer::timeout, w.dialog, [&w] {
            if (w.dialog->isVisible()) w.ok->click();
        });
        second_enter.start();
        w.list->setFocus();
        QTest::keyClick(w.list, Qt::Key_Return);
        second_enter.stop();
        // The table keeps its one record and the file its bytes, so no Add ran from the Return.
        EXPECT_EQ(w.table.size(), 1u);
        EXPECT_EQ(read_file(w.file), before);
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(OrbitWindowsTest, DeleteRemovesTheSelectedAsteroidsKeepingTheOthersInOrder) {
    std::vector<ORBIT_element> table;
    for (const char* n : {"1", "2", "3", "4", "5", "6", "7"}) {
        table.push_back(record(n, (std::string("Asteroid ") + n).c_str()));
    }
    table.push_back(record("", "Unnumbered"));
    show_asteroids(table);
    // Rows 1, 3 and 6 hold asteroids 2, 4 and 7.
    select_rows(asteroids->ListView1, {1, 3, 6});

    // No to the question deletes nothing.
    dialogs.answer(MessageAnswer::No);
    asteroids->Button3->click();
    EXPECT_EQ(asteroid_table.size(), 8u);

    dialogs.answer(MessageAnswer::Yes);
    asteroids->Button3->click();
    // Two questions were asked, the first answered No; the second is the one checked.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].text, "Delete the selected asteroids?");
    EXPECT_EQ(dialogs.boxes()[1].caption, "Warning");
    EXPECT_EQ(dialogs.boxes()[1].buttons, MessageButtons::YesNo);
    const std::vector<std::string> kept = {"1   Asteroid 1", "3   Asteroid 3", "5   Asteroid 5",
                                           "6   Asteroid 6", "...   Unnumbered"};
    // The list keeps the others in their order, and the file read back holds the same five.
    EXPECT_EQ(captions(asteroids->ListView1), kept);
    asteroid_table.clear();
    ASSERT_EQ(load_asteroids(), 0);
    EXPECT_EQ(names(asteroid_table),
              (std::vector<std::string>{"Asteroid 1", "Asteroid 3", "Asteroid 5", "Asteroid 6",
                                        "Unnumbered"}));

    // Modify edits the first selected row.
    select_rows(asteroids->ListView1, {3, 1});
    when_shown(asteroid.get(), [&] {
        // Rows 3 and 1 now hold asteroids 6 and 3; the dialog shows Asteroid 3, so the first
        // selected row is the lowest one, not the first one selected. Button2 is Cancel.
        EXPECT_EQ(asteroid->Edit1->text(), "Asteroid 3");
        asteroid->Button2->click();
    });
    asteroids->Button2->click();
}

TEST_F(OrbitWindowsTest, DeleteOfAComet) {
    show_comets({record("0001P", "1P/Halley"), record("0002P", "2P/Encke")});
    select_rows(comets->ListView1, {0});
    dialogs.answer(MessageAnswer::Yes);
    comets->Button3->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "Delete the selected comets?");
    EXPECT_EQ(captions(comets->ListView1), (std::vector<std::string>{"2P/Encke"}));
}

// Every way an MPC import can fail leaves the file and the list as they were.
TEST_F(OrbitWindowsTest, FailedMpcImportsChangeNothing) {
    show_comets({record("0001P", "1P/Halley"), record("0002P", "2P/Encke")});
    const std::string before = read_file("comet.dat");
    // An empty file and an HTML page are no MPC file.
    write_file("empty.txt", "");
    write_file("page.html", "<html>\n<body>Not Found</body>\n</html>\n");
    // A file whose line ends were lost on the way.
    std::string one_line = read_file(test_data_path("catalogues/CometEls.trimmed.txt"));
    std::erase(one_line, '\n');
    write_file("one-line.txt", one_line);
    ASSERT_TRUE(QDir().mkdir("folder"));
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {"missing.txt", "Can't open file"},
        {"folder", "Import failed: can't open file."},
        {"empty.txt", "Import failed: invalid file format."},
        {"page.html", "Import failed: invalid file format."},
        {test_data_path("catalogues/MPCORB.excerpt.DAT"), "Import failed: invalid file format."},
        {test_data_path("catalogues/CometEls.cut-in-H.txt"),
         "Import failed: file " + test_data_path("catalogues/CometEls.cut-in-H.txt") +
             " ends inside a line: the download may be incomplete."},
        {"one-line.txt", "Import failed: invalid file format in line 1 of file one-line.txt."},
    };
    for (const auto& c : cases) {
        // choose_file scripts the file dialog's answer, and Ok answers the error box.
        dialogs.choose_file(c.file);
        dialogs.answer(MessageAnswer::Ok);
        comets->Button5->click();
        ASSERT_FALSE(dialogs.boxes().empty());
        EXPECT_EQ(dialogs.boxes().back().text, c.text) << c.file;
        EXPECT_EQ(dialogs.boxes().back().caption, "Error");
        EXPECT_EQ(read_file("comet.dat"), before) << c.file;
        EXPECT_EQ(captions(comets->ListView1), (std::vector<std::string>{"1P/Halley", "2P/Encke"}))
            << c.file;
    }

    // Cancelling the file dialog only refreshes the list.
    const std::size_t boxes = dialogs.boxes().size();
    // nullopt scripts a cancelled file dialog.
    dialogs.choose_file(std::nullopt);
    comets->Button5->click();
    EXPECT_EQ(dialogs.boxes().size(), boxes);
    EXPECT_EQ(comet_table.size(), 2u);
}

TEST_F(OrbitWindowsTest, PublishedMpcFilesImportThroughTheWindows) {
    show_comets({});
    dialogs.choose_file(test_data_path("catalogues/CometEls.trimmed.txt"));
    comets->Button5->click();
    // A successful import shows no box.
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(comet_table.empty());
    const std::size_t imported = comet_table.size();
    EXPECT_EQ(comets->ListView1->model()->rowCount(), static_cast<int>(imported));
    const std::vector<std::string> shown = captions(comets->ListView1);
    // A name with a backtick comes through to the list.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "1I/`Oumuamua"), shown.end());
    comet_table.clear();
    // The file read back holds as many records as were imported, so the import saved them.
    ASSERT_EQ(load_comets(), 0);
    EXPECT_EQ(comet_table.size(), imported);

    show_asteroids({});
    dialogs.choose_file(test_data_path("catalogues/MPCORB.excerpt.DAT"));
    asteroids->Button5->click();
    // Each caption joins the designation and name of an imported record with three spaces.
    EXPECT_EQ(captions(asteroids->ListView1),
              (std::vector<std::string>{"00001   (1) Ceres", "00002   (2) Pallas",
                                        "00003   (3) Juno", "00004   (4) Vesta"}));
}

TEST_F(OrbitWindowsTest, OrindaImport) {
    // The planetarium program's tables have the catalogue files' layout.
    ASSERT_TRUE(QDir().mkpath("orinda/dati"));
    // The tables are written with the catalogue save functions to other paths, giving files in the
    // catalogue layout.
    comet_table = {record("0001P", "1P/Halley"), record("0002P", "2P/Encke"),
                   record("0003D", "3D/Biela")};
    save_comets("orinda/dati/comet.tab");
    asteroid_table = {record("1", "Ceres"), record("2", "Pallas")};
    save_asteroids("orinda/dati/asteroid.tab");
    ASSERT_TRUE(QDir().mkpath("broken/dati"));
    // A comet.tab that is not a table makes the last failure case.
    write_file("broken/dati/comet.tab", "not a table");
    // The install paths below are absolute, built from the test's current folder.
    const std::string here = QDir::currentPath().toStdString();

    show_comets({record("0029P", "29P/Schwassmann-Wachmann")});
    const std::string before = read_file("comet.dat");
    const struct {
        const char* what;
        std::function<void(FakeForeignSettings&)> set;
    } failures[] = {
        {"no settings", [](FakeForeignSettings&) {}},
        {"Installed 0",
         [&](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 0);
             s.set_text(orinda, "InstallPath", here + "/orinda/");
         }},
        {"no InstallPath", [](FakeForeignSettings& s) { s.set_number(orinda, "Installed", 1); }},
        {"Installed of another type",
         [&](FakeForeignSettings& s) {
             s.set_text(orinda, "Installed", "1");
             s.set_text(orinda, "InstallPath", here + "/orinda/");
         }},
        {"a table that does not load",
         [&](FakeForeignSettings& s) {
             s.set_number(orinda, "Installed", 1);
             // broken has no trailing separator, so the path is found and the load itself fails.
             s.set_text(orinda, "InstallPath", here + "/broken");
         }},
    };
    for (const auto& f : failures) {
        FakeForeignSettings settings;
        f.set(settings);
        const std::size_t first = dialogs.boxes().size();
        // Two answers are queued in the order the boxes come: Yes to the question, then Ok to the
        // error box.
        dialogs.answer(MessageAnswer::Yes);
        dialogs.answer(MessageAnswer::Ok);
        comets->Button4->click();
        ASSERT_EQ(dialogs.boxes().size(), first + 2) << f.what;
        EXPECT_EQ(dialogs.boxes()[first].text, "Gather data from Orinda?");
        EXPECT_EQ(dialogs.boxes()[first].caption, "Import");
        EXPECT_EQ(dialogs.boxes()[first].buttons, MessageButtons::YesNo);
        // Every failure, whether no path was found or the table did not load, gives the same text.
        EXPECT_EQ(dialogs.boxes()[first + 1].text, "Orinda data not found") << f.what;
        EXPECT_EQ(dialogs.boxes()[first + 1].caption, "Error");
        EXPECT_EQ(read_file("comet.dat"), before) << f.what;
        EXPECT_EQ(captions(comets->ListView1),
                  (std::vector<std::string>{"29P/Schwassmann-Wachmann"}))
            << f.what;
    }

    FakeForeignSettings settings;
    settings.set_number(orinda, "Installed", 1);
    settings.set_text(orinda, "InstallPath", here + "/orinda");
    // No to the question imports nothing and shows no error.
    dialogs.answer(MessageAnswer::No);
    comets->Button4->click();
    EXPECT_EQ(read_file("comet.dat"), before);

    dialogs.answer(MessageAnswer::Yes);
    comets->Button4->click();
    EXPECT_EQ(captions(comets->ListView1),
              (std::vector<std::string>{"1P/Halley", "2P/Encke", "3D/Biela"}));
    // The catalogue file ends up with the same bytes as the table file.
    EXPECT_EQ(read_file("comet.dat"), read_file("orinda/dati/comet.tab"));

    // The settings set for the comets are still alive, so the asteroid import finds its table in
    // the same folder.
    show_asteroids({});
    dialogs.answer(MessageAnswer::Yes);
    asteroids->Button4->click();
    EXPECT_EQ(captions(asteroids->ListView1),
              (std::vector<std::string>{"1   Ceres", "2   Pallas"}));
}

// Modify and Add reorder the table; the highlight stays on the records the
// user chose, so that a Delete removes those and no others.
TEST_F(OrbitWindowsTest, TheSelectionFollowsTheRecordsThroughEveryChange) {
    QTableView* list = asteroids->ListView1;
    show_asteroids({record("1", "Ceres"), record("2", "Pallas"), record("3", "Juno"),
                    record("4", "Vesta"), record("5", "Astraea"), record("6", "Hebe")});
    // Rows 2 and 4 are Juno and Astraea.
    select_rows(list, {2, 4});
    ASSERT_TRUE(screen_is_current(list));
    // Juno loses its number: it moves to the end, and is shown so at once.
    when_shown(asteroid.get(), [&] {
        asteroid->Edit11->setText("");
        asteroid->Button1->click();
    });
    // Modify edits Juno, the first selected row.
    asteroids->Button2->click();
    EXPECT_EQ(captions(list), (std::vector<std::string>{"1   Ceres", "2   Pallas", "4   Vesta",
                                                        "5   Astraea", "6   Hebe", "...   Juno"}));
    // Both records stay selected though Juno moved from row 2 to row 5 and Astraea from row 4 to
    // row 3.
    EXPECT_EQ(selected_captions(list), (std::vector<std::string>{"5   Astraea", "...   Juno"}));
    EXPECT_TRUE(screen_is_current(list));
    // A new record before all others.
    when_shown(asteroid.get(), [&] {
        asteroid->Edit11->setText("1");
        asteroid->Edit1->setText("1 Ceres (new elements)");
        asteroid->Button1->click();
    });
    // The new record has designation 1 and a name that sorts before Ceres, so every row shifts
    // down one; the highlight moves with the records.
    asteroids->Button1->click();
    EXPECT_EQ(selected_captions(list), (std::vector<std::string>{"5   Astraea", "...   Juno"}));
    // The activation after the dialog reads the file again: the same records.
    asteroids->FormActivate();
    EXPECT_EQ(selected_captions(list), (std::vector<std::string>{"5   Astraea", "...   Juno"}));
    EXPECT_TRUE(screen_is_current(list));
    dialogs.answer(MessageAnswer::Yes);
    // Delete removes only the two records still selected.
    asteroids->Button3->click();
    EXPECT_EQ(captions(list), (std::vector<std::string>{"1   1 Ceres (new elements)", "1   Ceres",
                                                        "2   Pallas", "4   Vesta", "6   Hebe"}));
    // After the Delete nothing is selected.
    EXPECT_TRUE(selected_captions(list).empty());

    // The comet list, one row at a time: a renamed comet takes its place by
    // name among the comets without designation.
    QTableView* comet_list = comets->ListView1;
    show_comets({record("", "Borrelly"), record("", "Encke"), record("", "Halley")});
    // Row 1 is Encke.
    select_rows(comet_list, {1});
    ASSERT_TRUE(screen_is_current(comet_list));
    when_shown(comet.get(), [&] {
        comet->Edit1->setText("Wirtanen");
        comet->Button1->click();
    });
    comets->Button2->click();
    // With no designation, comets sort by name, so Wirtanen moves from row 1 to row 2.
    EXPECT_EQ(captions(comet_list), (std::vector<std::string>{"Borrelly", "Halley", "Wirtanen"}));
    EXPECT_EQ(selected_captions(comet_list), std::vector<std::string>{"Wirtanen"});
    EXPECT_TRUE(screen_is_current(comet_list));
    // Renamed in place: the row count and the row stay, the text changes.
    when_shown(comet.get(), [&] {
        comet->Edit1->setText("Wirtanen 46P");
        comet->Button1->click();
    });
    comets->Button2->click();
    EXPECT_EQ(selected_captions(comet_list), std::vector<std::string>{"Wirtanen 46P"});
    EXPECT_TRUE(screen_is_current(comet_list));
    when_shown(comet.get(), [&] {
        comet->Edit1->setText("Arend");
        comet->Button1->click();
    });
    // Arend sorts first, but the highlight stays on Wirtanen 46P, so the Delete below removes that
    // comet.
    comets->Button1->click();
    EXPECT_EQ(selected_captions(comet_list), std::vector<std::string>{"Wirtanen 46P"});
    dialogs.answer(MessageAnswer::Yes);
    comets->Button3->click();
    EXPECT_EQ(captions(comet_list), (std::vector<std::string>{"Arend", "Borrelly", "Halley"}));
}

// Whatever had the focus when a dialog last closed, the next Add or Modify
// starts in the name with its text selected: typing goes there, and Enter
// stores what was typed.
TEST_F(OrbitWindowsTest, EveryAddAndModifyStartsInTheName) {
    const struct {
        const char* what;
        OrbitCatalogueWindow* window;
        QPushButton* add;
        QPushButton* modify;
        QTableView* list;
        OrbitEditDialog* dialog;
        QLineEdit* name;
        QPushButton* ok;
        QPushButton* cancel;
        const std::vector<ORBIT_element>& table;
    } windows[] = {
        {"comets", comets.get(), comets->Button1, comets->Button2, comets->ListView1, comet.get(),
         comet->Edit1, comet->Button1, comet->Button2, comet_table},
        {"asteroids", asteroids.get(), asteroids->Button1, asteroids->Button2, asteroids->ListView1,
         asteroid.get(), asteroid->Edit1, asteroid->Button1, asteroid->Button2, asteroid_table},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        w.window->show();
        // The first Add is closed with a click on OK, which takes the focus.
        when_shown(w.dialog, [&] {
            activate(w.dialog);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            // The first Add types wherever the focus starts; the names expected below show it
            // starts in the name.
            QTest::keyClicks(QApplication::focusWidget(), "First");
            // A mouse click on OK moves the focus to OK, which the next Add must not inherit.
            QTest::mouseClick(w.ok, Qt::LeftButton);
        });
        w.add->click();
        when_shown(w.dialog, [&] {
            activate(w.dialog);
            EXPECT_EQ(QApplication::focusWidget(), w.name);
            QTest::keyClicks(QApplication::focusWidget(), "Second");
            // Return presses the default OK button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        w.add->click();
        // Second sorts after First.
        ASSERT_EQ(names(w.table), (std::vector<std::string>{"First", "Second"}));

        // A Modify left from another box with Cancel.
        select_rows(w.list, {1});
        when_shown(w.dialog, [&] {
            activate(w.dialog);
            // Four Tabs take the focus off the name before Cancel closes the dialog.
            for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), w.name);
            QTest::mouseClick(w.cancel, Qt::LeftButton);
        });
        w.modify->click();
        when_shown(w.dialog, [&] {
            activate(w.dialog);
            EXPECT_EQ(QApplication::focusWidget(), w.name);
            // The whole name is selected, so the typed Third replaces Second instead of joining
            // it.
            EXPECT_EQ(w.name->selectedText(), "Second");
            QTest::keyClicks(QApplication::focusWidget(), "Third");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        w.modify->click();
        EXPECT_EQ(names(w.table), (std::vector<std::string>{"First", "Third"}));
    }
}

// A catalogue file that cannot be read whole is said, with its name and the
// number of records read; those are shown, and the file is written over only
// after the user said Yes. No leaves it and closes the window.
TEST_F(OrbitWindowsTest, ADamagedCatalogueIsKeptUntilTheUserSays) {
    constexpr std::size_t k = 12;
    const struct {
        const char* file;
        const char* what;
        OrbitCatalogueWindow* window;
        QTableView* list;
        std::int32_t (*import)(const char*, long*);
        bool (*save)(const char*);
        std::vector<ORBIT_element>& table;
        std::string mpc_file;
        QDialog* dialog;
        QPushButton* ok;
    } cases[] = {
        {"comet.dat", "comets", comets.get(), comets->ListView1, import_mpc_comets, save_comets,
         comet_table, test_data_path("catalogues/CometEls.trimmed.txt"), comet.get(),
         comet->Button1},
        {"asteroid.dat", "asteroids", asteroids.get(), asteroids->ListView1, import_mpc_asteroids,
         save_asteroids, asteroid_table, test_data_path("catalogues/NEA.trimmed.txt"),
         asteroid.get(), asteroid->Button1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A real catalogue cut in the middle of its (k+1)th record.
        ASSERT_EQ(c.import(c.mpc_file.c_str(), nullptr), 0);
        const std::string whole = read_file(c.file);
        // first.dat gets the same layout with the first k records only, so its size plus 40 bytes
        // ends inside record k + 1 of the whole file.
        c.table.resize(k);
        ASSERT_TRUE(c.save("first.dat"));
        // The captions the list should show for the first k records.
        const std::vector<std::string> first_k = [&] {
            std::vector<std::string> shown;
            for (const auto& r : c.table) {
                shown.push_back(c.window == comets.get() ? comet_row_caption(r)
                                                         : asteroid_row_caption(r));
            }
            return shown;
        }();
        const std::string cut = whole.substr(0, read_file("first.dat").size() + 40);
        write_file(c.file, cut);
        // Emptied so the window must read the cut file.
        c.table.clear();

        const std::size_t first = dialogs.boxes().size();
        // No: the window is not shown and the file is left as it was.
        dialogs.answer(MessageAnswer::No);
        c.window->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.boxes().size(), first + 1);
        // The question gives the file, the kind of record and the 12 records read.
        EXPECT_EQ(dialogs.boxes()[first].text,
                  std::string(c.file) + " cannot be read whole; " + c.what +
                      " read from it: 12.\nYes: go on with these; the next change overwrites "
                      "the file.\nNo: leave the file as it is and close the window.");
        EXPECT_EQ(dialogs.boxes()[first].caption, "Warning");
        EXPECT_EQ(dialogs.boxes()[first].buttons, MessageButtons::YesNo);
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_EQ(read_file(c.file), cut);

        dialogs.answer(MessageAnswer::Yes);
        c.window->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_EQ(captions(c.list), first_k);
        // The activations that follow find the same file: no second question.
        c.window->FormActivate();
        // One box for the No, one for the Yes, none for the later activation.
        EXPECT_EQ(dialogs.boxes().size(), first + 2);
        EXPECT_EQ(read_file(c.file), cut);
        // The first change saves what the list shows.
        when_shown(c.dialog, [&] { c.ok->click(); });
        // Button1Click is called directly: Add with the template, accepted with OK.
        c.window->Button1Click();
        c.table.clear();
        ASSERT_TRUE(c.window == comets.get() ? load_comets() == 0 : load_asteroids() == 0);
        // The file now holds the 12 records read plus the added one; the cut tail of record 13 is
        // gone.
        EXPECT_EQ(c.table.size(), k + 1);
        c.window->hide();
    }
}

// The question about a damaged file comes while the window is being shown,
// and the box's own event loop runs then: the platform's window must already
// have the window's size, which events of that loop may give back to it. The
// window comes up at its own size, at its first showing as at the later ones,
// whatever the answers; it belongs to the main window, as in the program.
TEST_F(OrbitWindowsTest, AWindowAskingAboutADamagedFileComesUpAtItsSize) {
    const struct {
        const char* file;
        bool (*save)(const char*);
        std::vector<ORBIT_element>& table;
        std::function<std::unique_ptr<OrbitCatalogueWindow>(QWidget*)> make;
    } windows[] = {
        {"comet.dat", save_comets, comet_table,
         [](QWidget* main) { return std::make_unique<TCometOrbits>(main); }},
        {"asteroid.dat", save_asteroids, asteroid_table,
         [](QWidget* main) { return std::make_unique<TAsteroidOrbits>(main); }},
    };
    // Both orders end on Yes: one shows the window at its first showing, the other after a
    // refusal.
    const std::vector<MessageAnswer> orders[] = {
        {MessageAnswer::Yes, MessageAnswer::Yes},
        {MessageAnswer::No, MessageAnswer::Yes},
    };
    // The window being shown, so the box callback can check it.
    OrbitCatalogueWindow* asking = nullptr;
    // Runs while each question's box is open: the platform window must already have the window's
    // size, and processEvents runs events of the box's loop that could change it.
    dialogs.while_box_open([&](const ShownBox&) {
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->windowHandle()->size(), asking->minimumSize());
        QCoreApplication::processEvents();
    });
    for (const auto& w : windows) {
        // Two records, the second cut in its middle.
        w.table = {record("0001", "First"), record("0002", "Second")};
        ASSERT_TRUE(w.save(w.file));
        w.table.clear();
        const std::string whole = read_file(w.file);
        // 20 bytes cut from the end leave the second record incomplete.
        write_file(w.file, whole.substr(0, whole.size() - 20));
        for (const auto& answers : orders) {
            SCOPED_TRACE(std::string(w.file) + ", first answer " +
                         (answers.front() == MessageAnswer::Yes ? "Yes" : "No"));
            // A fresh main window and catalogue window per order, so each order starts at a first
            // showing.
            QWidget main;
            main.show();
            const std::unique_ptr<OrbitCatalogueWindow> window = w.make(&main);
            asking = window.get();
            for (const MessageAnswer a : answers) {
                dialogs.answer(a);
                // Each showing asks again here, since TearDown requires every queued answer to be
                // used.
                window->show();
                QCoreApplication::processEvents();
                ASSERT_EQ(window->isVisible(), a == MessageAnswer::Yes);
                if (a == MessageAnswer::Yes) {
                    // The window has a fixed size: minimum equals maximum, and both the widget and
                    // its platform window have it.
                    EXPECT_EQ(window->minimumSize(), window->maximumSize());
                    EXPECT_EQ(window->size(), window->minimumSize());
                    EXPECT_EQ(window->windowHandle()->size(), window->minimumSize());
                    window->hide();
                }
            }
            asking = nullptr;
        }
    }
}

// A change that cannot be saved is said, naming the file; the list then shows
// what the file holds (the change is lost), with the same records selected.
TEST_F(OrbitWindowsTest, ASaveThatFailsIsSaidAndTheListShowsTheFile) {
    const std::vector<ORBIT_element> three = {record("0001P", "1P/Halley"),
                                              record("0002P", "2P/Encke"),
                                              record("0029P", "29P/Schwassmann-Wachmann")};
    const std::string mpc_file = test_data_path("catalogues/CometEls.trimmed.txt");
    // Each change answers its own questions, then the box of the failure.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"Add",
         [&] {
             when_shown(comet.get(), [&] {
                 comet->Edit1->setText("New");
                 comet->Button1->click();
             });
             // Ok answers the failure box; Add itself asks nothing.
             dialogs.answer(MessageAnswer::Ok);
             comets->Button1->click();
         }},
        {"Modify",
         [&] {
             when_shown(comet.get(), [&] {
                 comet->Edit1->setText("Renamed");
                 comet->Button1->click();
             });
             dialogs.answer(MessageAnswer::Ok);
             comets->Button2->click();
         }},
        {"Delete",
         [&] {
             // Yes to the delete question, then Ok to the failure box.
             dialogs.answer(MessageAnswer::Yes);
             dialogs.answer(MessageAnswer::Ok);
             comets->Button3->click();
         }},
        {"MPC import",
         [&] {
             // The MPC import saves the imported table, which fails the same way.
             dialogs.choose_file(mpc_file);
             dialogs.answer(MessageAnswer::Ok);
             comets->Button5->click();
         }},
    };
    // A full disk is the FileSizeLimit active during the change; a missing temporary file is a
    // folder named comet.dat.tmp, which keeps a file of that name from being made.
    enum class Fault { full_disk, no_temporary_file };
    for (const Fault fault : {Fault::full_disk, Fault::no_temporary_file}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) +
                         (fault == Fault::full_disk ? ", full disk" : ", no temporary file"));
            show_comets(three);
            // 2P/Encke is selected so the test can see that the selection survives the reload.
            select_rows(comets->ListView1, {1});
            const std::string before = read_file("comet.dat");
            const std::size_t boxes = dialogs.boxes().size();
            if (fault == Fault::full_disk) {
                // The limit holds only within this block, so the later reading of the file is not
                // affected.
                const FileSizeLimit full_disk(10);
                c.change();
            } else {
                ASSERT_TRUE(QDir().mkdir("comet.dat.tmp"));
                c.change();
                ASSERT_TRUE(QDir().rmdir("comet.dat.tmp"));
            }
            ASSERT_GT(dialogs.boxes().size(), boxes);
            EXPECT_EQ(dialogs.boxes().back().text,
                      "Can't save comet.dat: the file keeps its former content.");
            EXPECT_EQ(dialogs.boxes().back().caption, "Error");
            EXPECT_EQ(dialogs.boxes().back().buttons, MessageButtons::Ok);
            // The file keeps its bytes and the list its three records, as read back from the file.
            EXPECT_EQ(read_file("comet.dat"), before);
            EXPECT_EQ(
                captions(comets->ListView1),
                (std::vector<std::string>{"1P/Halley", "2P/Encke", "29P/Schwassmann-Wachmann"}));
            EXPECT_EQ(selected_captions(comets->ListView1), std::vector<std::string>{"2P/Encke"});
            // Nothing is left in the folder besides comet.dat: no partly written temporary file
            // and, after rmdir, no folder.
            EXPECT_EQ(QDir()
                          .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                          .join(' ')
                          .toStdString(),
                      "comet.dat");
        }
    }

    // The first record of a catalogue without file: the list stays empty.
    ASSERT_TRUE(QDir().remove("comet.dat"));
    // Showing again reads the folder without comet.dat, so the table is empty.
    comets->hide();
    comets->show();
    {
        const FileSizeLimit full_disk(10);
        // Add of the first record fails to save: the list stays empty and no file is created.
        changes[0].change();
    }
    EXPECT_EQ(dialogs.boxes().back().text,
              "Can't save comet.dat: the file keeps its former content.");
    EXPECT_TRUE(captions(comets->ListView1).empty());
    EXPECT_FALSE(QFile::exists("comet.dat"));

    // The asteroid window says it of its own file.
    show_asteroids({record("1", "Ceres")});
    dialogs.answer(MessageAnswer::Ok);
    // OK accepts the template; the save then fails on asteroid.dat.
    when_shown(asteroid.get(), [&] { asteroid->Button1->click(); });
    {
        const FileSizeLimit full_disk(10);
        asteroids->Button1->click();
    }
    EXPECT_EQ(dialogs.boxes().back().text,
              "Can't save asteroid.dat: the file keeps its former content.");
    // The list goes back to what asteroid.dat holds.
    EXPECT_EQ(captions(asteroids->ListView1), std::vector<std::string>{"1   Ceres"});
}

// Names are Latin-1 in the files, as on the controller: a name with accents
// goes through the dialog, the file and back unchanged, one byte a letter; a
// character beyond Latin-1 is refused with a word rather than stored as "?".
TEST_F(OrbitWindowsTest, NamesAreLatin1FromTheBoxToTheFileAndBack) {
    show_comets({});
    when_shown(comet.get(), [&] {
        // É is U+00C9, the single byte 0xC9 in Latin-1.
        comet->Edit1->setText(QString::fromUtf8("\u00C9milie"));
        comet->Button1->click();
    });
    comets->Button1->click();
    const std::string bytes = read_file("comet.dat");
    // Tag, count, then the name's six bytes and its NUL.
    EXPECT_EQ(bytes.substr(15, 7), std::string("\xC9milie\0", 7));
    EXPECT_EQ(bytes.size(), 15u + 6 + 1 + 1 + 85);

    comet_table.clear();
    // Hiding and showing the window again reads the file; the caption is É again.
    comets->hide();
    comets->show();
    EXPECT_EQ(captions(comets->ListView1), std::vector<std::string>{"\u00C9milie"});
    select_rows(comets->ListView1, {0});
    when_shown(comet.get(), [&] {
        EXPECT_EQ(comet->Edit1->text(), QString::fromUtf8("\u00C9milie"));
        comet->Button2->click();
    });
    // Button2 is Cancel, so the file keeps its bytes.
    comets->Button2->click();

    // The comet name box, the asteroid name box and the asteroid number box are each tried.
    const struct {
        QDialog* dialog;
        QLineEdit* box;
        QPushButton* ok;
        QPushButton* add;
    } boxes[] = {
        {comet.get(), comet->Edit1, comet->Button1, comets->Button1},
        {asteroid.get(), asteroid->Edit1, asteroid->Button1, asteroids->Button1},
        {asteroid.get(), asteroid->Edit11, asteroid->Button1, asteroids->Button1},
    };
    asteroids->show();
    for (const auto& b : boxes) {
        const std::size_t shown = dialogs.boxes().size();
        when_shown(b.dialog, [&] {
            // Ω is outside Latin-1: OK shows the error box and leaves the dialog open with the
            // focus back in the box, and the plain Omega is then accepted.
            b.box->setText(QString::fromUtf8("\u03A9mega"));
            dialogs.answer(MessageAnswer::Ok);
            b.ok->click();
            EXPECT_TRUE(b.dialog->isVisible());
            EXPECT_EQ(b.dialog->focusWidget(), b.box);
            b.box->setText("Omega");
            b.ok->click();
        });
        b.add->click();
        // One box per box tried: the refusal only, the save raising none.
        ASSERT_EQ(dialogs.boxes().size(), shown + 1);
        EXPECT_EQ(dialogs.boxes().back().text,
                  "Only Latin-1 characters can be stored: please replace the others.");
        EXPECT_EQ(dialogs.boxes().back().caption, "Error");
    }
    // Omega sorts before Émilie, whose name is stored as its Latin-1 bytes.
    EXPECT_EQ(names(comet_table), (std::vector<std::string>{"Omega", "\xC9milie"}));
    ASSERT_EQ(asteroid_table.size(), 2u);
    EXPECT_STREQ(asteroid_table[0].designation, "Omega");
}

// Opening a window reads its catalogue file once: the showing reads it, and
// the activation that comes with the showing finds nothing new to read.
TEST_F(OrbitWindowsTest, OpeningAWindowReadsItsFileOnce) {
    const struct {
        const char* file;
        OrbitCatalogueWindow* window;
    } windows[] = {{"comet.dat", comets.get()}, {"asteroid.dat", asteroids.get()}};
    // Saving the still-empty tables gives both windows a file to open.
    ASSERT_TRUE(save_comets());
    ASSERT_TRUE(save_asteroids());
    for (const auto& w : windows) {
        SCOPED_TRACE(w.file);
        // Counts the openings of the file while the counter lives.
        FileOpenCounter counter(w.file);
        ASSERT_TRUE(counter.watching());
        w.window->show();
        // The wait lets the activation that follows the showing arrive.
        QTest::qWait(20);
        EXPECT_TRUE(w.window->isActiveWindow());
        // One opening: the showing reads the file and the activation finds nothing new.
        EXPECT_EQ(counter.openings(), 1);
        // A later activation (after a dialog, say) reads it again.
        w.window->FormActivate();
        EXPECT_EQ(counter.openings(), 1);
        w.window->hide();
    }
}

}  // namespace
