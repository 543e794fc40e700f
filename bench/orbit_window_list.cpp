// The asteroid window on a full catalogue: 50 000 records in "asteroid.dat".
// Times opening the window (loading the file and setting the list's count),
// scrolling through the list, selecting every row and finding the first
// selected one. The list model asks for the rows it draws and holds no copy:
// the memory the window adds beyond the table stays small.

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/measure.h"
#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/orbit_editing.h"
#include "catalogues/owner_data_list.h"

namespace {

constexpr int records = 50000;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;

    asteroid_table.reserve(records);
    for (int i = 1; i <= records; ++i) {
        ORBIT_element r = new_orbit_record(asteroid_kind);
        const std::string number = std::to_string(i);
        set_record_text(r.designation, sizeof r.designation, number);
        set_record_text(r.name, sizeof r.name, "(" + number + ") Asteroid");
        r.number = i;
        r.semi_major_axis = 2.0 + i * 1e-5;
        asteroid_table.push_back(r);
    }
    save_asteroids();
    asteroid_table.clear();
    asteroid_table.shrink_to_fit();

    TAsteroidOrbits window;
    AsteroidOrbits = &window;
    AsteroidOrbit = new TAsteroidOrbit(&window);
    const long before_kib = peak_memory_kib();

    auto start = std::chrono::steady_clock::now();
    window.show();
    QCoreApplication::processEvents();
    const double open_s = seconds_since(start);
    const long after_open_kib = peak_memory_kib();

    start = std::chrono::steady_clock::now();
    QScrollBar* bar = window.ListView1->verticalScrollBar();
    int pages = 0;
    for (int v = 0; v < bar->maximum(); v += bar->pageStep() * 50, ++pages) {
        bar->setValue(v);
        window.ListView1->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    window.ListView1->viewport()->repaint();
    const double scroll_s = seconds_since(start);

    start = std::chrono::steady_clock::now();
    window.ListView1->selectAll();
    const auto first = first_selected_row(window.ListView1);
    const auto marks = selected_rows(window.ListView1, asteroid_table.size());
    const double select_s = seconds_since(start);

    start = std::chrono::steady_clock::now();
    window.FormActivate();
    const double activate_s = seconds_since(start);

    std::printf("asteroid window, %d records (%zu in the table)\n", records, asteroid_table.size());
    std::printf("  open (load + count):     %.3f s\n", open_s);
    std::printf("  scroll (%d views):       %.3f s\n", pages + 1, scroll_s);
    std::printf("  select all, first = %d:   %.3f s (%zu marks)\n", first.value_or(-1), select_s,
                marks.size());
    std::printf("  activation again:       %.3f s\n", activate_s);
    std::printf(
        "  peak memory: %ld KiB before opening, %ld KiB after; the table itself is %zu KiB\n",
        before_kib, after_open_kib, asteroid_table.size() * sizeof(ORBIT_element) / 1024);
    return asteroid_table.size() == static_cast<std::size_t>(records) ? 0 : 1;
}
