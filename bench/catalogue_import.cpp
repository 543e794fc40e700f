// Import speed of the catalogues: an MPC asteroid file of 50 000 lines and
// element-set files of 5 000 to 20 000 sets, generated from the published
// samples of the tests. Prints lines per second, peak memory and the time of
// each satellite merge, sorted and shuffled, to show that it grows about
// linearly with the number of sets.

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "platform/dialogs.h"

namespace {

// Answers the record limit's box without a window.
class SilentDialogs final : public platform::Dialogs {
  public:
    // Counts every box so that the printout shows how many the import raised, and answers Ok so
    // that the import goes on without a user.
    platform::MessageAnswer message_box(const std::string&, const std::string&,
                                        platform::MessageButtons) override {
        ++boxes;
        return platform::MessageAnswer::Ok;
    }
    // No file is ever chosen: an empty optional, as a cancelled dialog gives.
    std::optional<std::string> open_file(const platform::OpenFileRequest&) override { return {}; }
    int boxes = 0;
};

// Reads a sample file from the test samples folder line by line; a file that cannot be opened
// gives an empty vector.
std::vector<std::string> sample_lines(const std::string& name) {
    std::ifstream in(std::string(ZANTER_SAMPLES_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A trailing carriage return is dropped, so that a file with CRLF endings gives the same
        // lines as one with LF endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Binary mode ends every line with a bare LF on any platform.
void write_lines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : lines) out << line << '\n';
}

void bench_asteroids() {
    const std::vector<std::string> samples = sample_lines("NEA.trimmed.txt");
    constexpr std::size_t line_count = 50000;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < line_count; ++i) {
        // The samples repeat in turn, so the 50 000 lines are built from however many the sample
        // file has.
        std::string line = samples[i % samples.size()];
        // Puts i as six zero-padded digits at the start of each line, so repeated samples still
        // differ: i = 42 gives "1000042", then "000042", followed by two spaces.
        line.replace(0, 7, std::to_string(1000000 + i).substr(1) + "  ");
        lines.push_back(line);
    }
    write_lines("mpcorb.txt", lines);
    SilentDialogs dialogs;
    // The counting dialogs are set for the import only and removed before they go out of scope at
    // the end of this function.
    platform::set_dialogs(&dialogs);
    // ru_maxrss is a peak, so the reading after the import includes whatever the import added
    // above this one.
    const long peak_before = peak_memory_kib();
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = import_mpc_asteroids("mpcorb.txt");
    const double seconds = seconds_since(start);
    platform::set_dialogs(nullptr);
    std::printf(
        "MPC asteroid import: %zu lines, result %d, %zu records, %d box(es), %.3f s, "
        "%.0f lines/s, peak memory %ld KiB (%ld KiB before the import)\n",
        line_count, result, asteroid_table.size(), dialogs.boxes, seconds, line_count / seconds,
        peak_memory_kib(), peak_before);
}

// count element sets with distinct designators built from the real samples.
std::vector<std::vector<std::string>> make_sets(std::size_t count) {
    const std::vector<std::string> samples = sample_lines("stations.txt");
    std::vector<std::vector<std::string>> sets;
    for (std::size_t i = 0; i < count; ++i) {
        // Index of the first line of a three-line set, cycling over the sets of the sample file:
        // with 30 lines there are 10 sets, and i = 13 gives s = 9.
        const std::size_t s = (i % (samples.size() / 3)) * 3;
        std::string line1 = samples[s + 1];
        char designator[16];
        // Year digits from 57 on and launch numbers 1 to 999: i = 0 gives "57001A  ", and i = 999
        // gives "58001A  ". This keeps the designators distinct for every count used here.
        std::snprintf(designator, sizeof designator, "%02zu%03zuA  ", (57 + i / 999) % 100,
                      1 + i % 999);
        // These eight characters are the international designator field of the first element-set
        // line.
        line1.replace(9, 8, designator);
        sets.push_back({samples[s], line1, samples[s + 2]});
    }
    return sets;
}

void write_sets(const std::string& path, const std::vector<std::vector<std::string>>& sets) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& set : sets) out << set[0] << '\n' << set[1] << '\n' << set[2] << '\n';
}

void bench_satellites() {
    // A fixed seed gives the same shuffled order at every run, so the figures of different runs
    // compare.
    std::mt19937 random(1);
    for (std::size_t count : {5000u, 10000u, 20000u}) {
        auto sets = make_sets(count);
        write_sets("sorted.txt", sets);
        std::shuffle(sets.begin(), sets.end(), random);
        write_sets("random.txt", sets);
        // The second half of the sets, shuffled, merged into a full catalogue.
        sets.resize(count / 2);
        write_sets("half.txt", sets);

        for (const char* file : {"sorted.txt", "random.txt"}) {
            // Each file is loaded into an emptied catalogue, so the sorted and the shuffled load
            // do the same work.
            clear_satellites();
            const auto start = std::chrono::steady_clock::now();
            const int result = import_tle_file(file, true, false);
            const double seconds = seconds_since(start);
            // Three lines per set give the lines per second.
            std::printf("TLE load %-10s %5zu sets: result %d, %zu records, %.3f s, %.0f lines/s\n",
                        file, count, result, satellites_catalogue.size(), seconds,
                        3.0 * count / seconds);
        }
        const auto start = std::chrono::steady_clock::now();
        // Both merges read half.txt into the catalogue left by the load of random.txt, which
        // already holds every one of its sets. The two calls differ only in their third argument.
        const int add = import_tle_file("half.txt", false, false);
        const double add_seconds = seconds_since(start);
        const auto update_start = std::chrono::steady_clock::now();
        const int update = import_tle_file("half.txt", false, true);
        const double update_seconds = seconds_since(update_start);
        std::printf(
            "TLE merge into %5zu: add %zu shuffled sets %.3f s (result %d), update %.3f s "
            "(result %d); peak memory %ld KiB\n",
            satellites_catalogue.size(), count / 2, add_seconds, add, update_seconds, update,
            peak_memory_kib());
    }
}

}  // namespace

int main() {
    // All files are written to the current folder; making it the temporary folder keeps them out
    // of the caller's folder, and they are removed when the temporary folder is destroyed.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    bench_asteroids();
    bench_satellites();
    return 0;
}
