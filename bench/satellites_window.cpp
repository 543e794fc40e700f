// The satellites window on catalogues of 25 000 and 100 000 sets built from
// the published samples: opening it (the load of "satell.txt" and the first
// drawing of the list), a sort by each column, saving the whole catalogue as
// every change does, selecting every row, and "Delete selected" of them all
// answered Yes. Each step should take about four times as long on the larger
// catalogue (a sort a little more).

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/two_sizes.h"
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
        const std::size_t launch = i % 999, year = i / 999 % 100, piece = i / 99900;
        std::snprintf(field, sizeof field, "%02zu%03zu%c  ", (57 + year) % 100, 1 + launch,
                      static_cast<char>('A' + piece));
        line1.replace(9, 8, field);
        std::snprintf(field, sizeof field, "%5u", static_cast<unsigned>(random() % 99999));
        line1.replace(2, 5, field);
        const std::string name = samples[s].substr(0, 12) + std::to_string(random() % 100000);
        out << name << "\r\n" << line1 << "\r\n" << samples[s + 2] << "\r\n";
    }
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
    AnswerYes yes;
    platform::set_dialogs(&yes);
    keep_freed_memory();

    constexpr std::size_t sizes[] = {25000, 100000};
    std::vector<StepTimes> steps;
    bool emptied = true;
    for (int run = 0; run < 2 * session_runs; ++run) {
        const int i = run % 2;
        write_catalogue(sizes[i]);
        satellites_sort_column = 0;
        satellites_sort_ascending = true;
        TSatellitesOrbits window;
        std::size_t next = 0;
        const auto drawn = [&] {
            window.ListView1->viewport()->repaint();
            QCoreApplication::processEvents();
        };
        time_step(steps, next, i, "open", [&] {
            window.show();
            drawn();
        });
        const struct {
            const char* what;
            int column;
        } sorts[] = {
            {"sort by catalogue number", 1},
            {"sort by designator", 2},
            {"sort by name", 0},
            {"sort by name, descending", 0},
        };
        for (const auto& sort : sorts) {
            time_step(steps, next, i, sort.what, [&] {
                window.ListView1ColumnClick(sort.column);
                drawn();
            });
        }
        time_step(steps, next, i, "save", [] { save_satellites_file(); });
        time_step(steps, next, i, "select all", [&] {
            window.ListView1->selectAll();
            drawn();
        });
        time_step(steps, next, i, "delete all (and save)", [&] {
            window.Button3Click();
            drawn();
        });
        emptied = emptied && satellites_catalogue.empty();
    }
    platform::set_dialogs(nullptr);
    print_two_sizes("satellites window", sizes[0], sizes[1], steps);
    return emptied ? 0 : 1;
}
