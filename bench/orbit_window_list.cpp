// The asteroid window on full catalogues of 50 000 and 200 000 records in
// "asteroid.dat": opening it (the file read once and the list's count set),
// saving the whole catalogue as every change does, selecting every row, and
// "Delete" of that selection answered Yes (the one pass over the table and
// the save of the emptied file). Each step should take about four times as
// long on the larger catalogue: none may grow faster than the table.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "bench/two_sizes.h"
#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/orbit_editing.h"

namespace {

void write_catalogue(std::size_t records) {
    asteroid_table.clear();
    asteroid_table.reserve(records);
    for (std::size_t i = 1; i <= records; ++i) {
        ORBIT_element r = new_orbit_record(asteroid_kind);
        const std::string number = std::to_string(i);
        set_record_text(r.designation, sizeof r.designation, number);
        set_record_text(r.name, sizeof r.name, "(" + number + ") Asteroid");
        r.number = static_cast<std::int32_t>(i);
        r.semi_major_axis = 2.0 + static_cast<double>(i) * 1e-5;
        asteroid_table.push_back(r);
    }
    save_asteroids();
    asteroid_table.clear();
    asteroid_table.shrink_to_fit();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;
    AnswerYes yes;
    platform::set_dialogs(&yes);
    keep_freed_memory();

    constexpr std::size_t sizes[] = {50000, 200000};
    std::vector<StepTimes> steps;
    bool emptied = true;
    for (int run = 0; run < 2 * session_runs; ++run) {
        const int i = run % 2;
        write_catalogue(sizes[i]);
        TAsteroidOrbits window;
        AsteroidOrbits = &window;
        TAsteroidOrbit dialog(&window);
        AsteroidOrbit = &dialog;
        std::size_t next = 0;
        time_step(steps, next, i, "open", [&] {
            window.show();
            QCoreApplication::processEvents();
        });
        time_step(steps, next, i, "save", [] { save_asteroids(); });
        time_step(steps, next, i, "select all", [&] {
            window.ListView1->selectAll();
            QCoreApplication::processEvents();
        });
        time_step(steps, next, i, "delete all (and save)", [&] {
            window.Button3Click();
            QCoreApplication::processEvents();
        });
        emptied = emptied && asteroid_table.empty();
        AsteroidOrbit = nullptr;
        AsteroidOrbits = nullptr;
    }
    platform::set_dialogs(nullptr);
    print_two_sizes("asteroid window", sizes[0], sizes[1], steps);
    return emptied ? 0 : 1;
}
