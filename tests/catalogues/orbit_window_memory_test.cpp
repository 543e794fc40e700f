// Add in the comet and asteroid windows when memory for one more record
// cannot be had: the window says so, and the table, the list and the file
// stay as they were. The grown table's block is refused by this program's own
// operator new, which fails every block of at least refused_size bytes while
// that is not 0.

#include <gtest/gtest.h>

#include <QTableView>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "catalogue_fixture.h"
#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/comet_form.h"
#include "catalogues/comet_orbit.h"
#include "catalogues/orbit_editing.h"
#include "platform/testing/scripted_dialogs.h"

namespace {

std::atomic<std::size_t> refused_size{0};

}  // namespace

void* operator new(std::size_t size) {
    const std::size_t refused = refused_size.load();
    if (refused != 0 && size >= refused) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::ScriptedDialogs;

using OrbitWindowMemoryTest = CatalogueFolderTest;

TEST_F(OrbitWindowMemoryTest, AddWithoutMemoryForOneMoreRecordSaysSoAndChangesNothing) {
    auto comets = std::make_unique<TCometOrbits>();
    auto comet = std::make_unique<TCometOrbit>(comets.get());
    auto asteroids = std::make_unique<TAsteroidOrbits>();
    auto asteroid = std::make_unique<TAsteroidOrbit>(asteroids.get());
    CometOrbit = comet.get();
    AsteroidOrbit = asteroid.get();
    ScriptedDialogs dialogs;
    constexpr std::size_t records = 2000;
    const struct {
        const char* file;
        const char* text;
        OrbitCatalogueWindow* window;
        QTableView* list;
        QDialog* dialog;
        QPushButton* ok;
        std::vector<ORBIT_element>& table;
        bool (*save)(const char*);
        std::uint32_t kind;
    } cases[] = {
        {"comet.dat", "Not enough memory for one more comet.", comets.get(), comets->ListView1,
         comet.get(), comet->Button1, comet_table, save_comets, comet_kind},
        {"asteroid.dat", "Not enough memory for one more asteroid.", asteroids.get(),
         asteroids->ListView1, asteroid.get(), asteroid->Button1, asteroid_table, save_asteroids,
         asteroid_kind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (std::size_t i = 0; i < records; ++i) {
            ORBIT_element r = new_orbit_record(c.kind);
            set_record_text(r.name, sizeof r.name, "Object " + std::to_string(i));
            c.table.push_back(r);
        }
        ASSERT_TRUE(c.save(nullptr));
        c.table.clear();
        c.table.shrink_to_fit();
        const std::string before = read_file(c.file);
        // The window reads the file into a table that holds just its records:
        // one more needs a new block, which is refused.
        c.window->show();
        ASSERT_EQ(c.table.size(), records);
        ASSERT_EQ(c.table.capacity(), records);
        auto* timer = new QTimer(c.dialog);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, c.dialog, [&c, timer] {
            if (!c.dialog->isVisible()) return;
            timer->stop();
            refused_size = (records + 1) * sizeof(ORBIT_element);
            c.ok->click();
        });
        timer->start();
        const std::size_t first = dialogs.boxes().size();
        dialogs.answer(MessageAnswer::Ok);
        c.window->Button1Click();
        refused_size = 0;
        delete timer;

        ASSERT_EQ(dialogs.boxes().size(), first + 1);
        EXPECT_EQ(dialogs.boxes()[first].text, c.text);
        EXPECT_EQ(dialogs.boxes()[first].caption, "Error");
        EXPECT_EQ(dialogs.boxes()[first].buttons, MessageButtons::Ok);
        EXPECT_EQ(c.table.size(), records);
        EXPECT_EQ(c.list->model()->rowCount(), static_cast<int>(records));
        EXPECT_EQ(read_file(c.file), before);
        c.window->hide();
    }
    CometOrbit = nullptr;
    AsteroidOrbit = nullptr;
}

}  // namespace
