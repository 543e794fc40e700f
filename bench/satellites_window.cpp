// The satellites window on a catalogue of 20 000 sets built from the published
// samples: opening it (the load of "satell.txt" and the first drawing of the
// list), a sort by each column, and "Delete selected" with every other row
// selected. Each figure is the time until the list has been drawn again.

#include <QApplication>
#include <QDir>
#include <QItemSelection>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "catalogues/satellites_form.h"

namespace {

std::vector<std::string> sample_lines(const std::string& name) {
    std::ifstream in(std::string(ZANTER_SAMPLES_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "satell.txt" with count sets of distinct designators, names and catalogue
// numbers in no order of their own.
void write_catalogue(std::size_t count) {
    const std::vector<std::string> samples = sample_lines("stations.txt");
    std::mt19937 random(7);
    std::ofstream out("satell.txt", std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t s = (random() % (samples.size() / 3)) * 3;
        std::string line1 = samples[s + 1];
        char field[16];
        std::snprintf(field, sizeof field, "%02zu%03zuA  ", (57 + i / 999) % 100, 1 + i % 999);
        line1.replace(9, 8, field);
        std::snprintf(field, sizeof field, "%5u", static_cast<unsigned>(random() % 99999));
        line1.replace(2, 5, field);
        const std::string name = samples[s].substr(0, 12) + std::to_string(random() % 100000);
        out << name << "\r\n" << line1 << "\r\n" << samples[s + 2] << "\r\n";
    }
}

template <typename Step>
void measure(const char* what, TSatellitesOrbits& window, Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    window.ListView1->viewport()->repaint();
    QCoreApplication::processEvents();
    std::printf("%-34s %.3f s (%zu rows)\n", what, seconds_since(start), satellites_index.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    constexpr std::size_t sets = 20000;
    write_catalogue(sets);
    TSatellitesOrbits window;
    measure("open", window, [&] { window.show(); });
    const struct {
        const char* what;
        int column;
    } sorts[] = {
        {"sort by catalogue number", 1},
        {"sort by international designator", 2},
        {"sort by name", 0},
        {"sort by name, descending", 0},
    };
    for (const auto& sort : sorts) {
        measure(sort.what, window, [&] { window.ListView1ColumnClick(sort.column); });
    }
    QItemSelection every_other;
    const QAbstractItemModel* model = window.ListView1->model();
    for (int r = 0; r < model->rowCount(); r += 2) {
        every_other.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
    }
    window.ListView1->selectionModel()->select(every_other, QItemSelectionModel::Select);
    measure("delete every other row", window, [&] { window.Button3Click(); });
    return 0;
}
