// DeltaT lookups of the time library: runs of UT1 -> TT -> UT1 conversions for
// consecutive days (three lookups each for nearly one year, as the UTC window
// and the controller's tables make them) and lookups in random order, each
// with the interval of the previous lookup kept and with it thrown away, so
// that the gain of hunting from the previous interval shows against a plain
// bisection. The table is a real conversion of the test samples.

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "timedata/utc_bin.h"
#include "timedata/utc_conversion.h"

namespace {

template <typename Lookup>
void measure(const char* what, const std::vector<double>& years, TIME_conv& conv,
             bool keep_interval, Lookup lookup) {
    double sink = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round) {
        for (double y : years) {
            if (!keep_interval) conv.search_index = -1;
            sink += lookup(y);
        }
    }
    const double per_call = seconds_since(start) / (20.0 * static_cast<double>(years.size()));
    std::printf("%-44s %-14s %8.1f ns per call (checksum %.3f)\n", what,
                keep_interval ? "hunting" : "bisection only", per_call * 1e9, sink);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const std::string samples = ZANTER_SAMPLES_DIR;
    const auto in_dir = [&dir](const char* name) { return dir.filePath(name).toStdString(); };
    const std::string error =
        convert_utc_files(samples + "/finals2000A.data.1992-head", samples + "/tai-utc.dat",
                          in_dir("span.txt"), in_dir("deltat.txt"), in_dir("utc.bin"));
    if (!error.empty()) {
        std::fprintf(stderr, "conversion failed: %s", error.c_str());
        return 1;
    }
    const auto conv = load_utc_bin(in_dir("utc.bin").c_str());
    if (!conv) return 1;
    std::printf("table of %zu rows\n", conv->deltat_table.size());

    std::vector<double> days;
    for (double y = 1650.0; y < 1992.5; y += 1.0 / 365.25) days.push_back(y);
    std::vector<double> shuffled = days;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));

    const auto round_trip = [&conv](double y) {
        return conv->tt_to_ut1(conv->ut1_to_tt(year_to_jd(y)));
    };
    const auto delta_t = [&conv](double y) { return conv->delta_t(y); };
    for (bool keep : {true, false}) {
        measure("UT1 -> TT -> UT1, consecutive days", days, *conv, keep, round_trip);
        measure("DeltaT, consecutive days", days, *conv, keep, delta_t);
        measure("DeltaT, random order", shuffled, *conv, keep, delta_t);
    }
    return 0;
}
