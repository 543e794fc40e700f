// Throughput of the three uploads against controlbox-sim, each measured
// against the limit its protocol allows:
//   block protocol over a pseudo-terminal paced to 115200 bps: every byte of
//     the exchange (requests and answers, both ways, on a half-duplex
//     protocol) passes a line of 11 520 bytes/s;
//   stream over loopback: 1024 bytes per send with a 1 ms pause after each,
//     with sinks that only pump, and through the real main window's status
//     line and progress bar, offscreen and on an X server (Xvfb); each runs
//     in a program of its own (this one again, with --stream), five times,
//     and the best of each is set against the limit and the pump-only case;
//   command channel over loopback: no fixed limit; the time is split into the
//     pause before the first block, the chunk round trips and the size checks.
// Run by hand: build/bench/upload_throughput

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "link/command_channel_upload.h"
#include "link/controller_speed.h"
#include "link/sinks.h"
#include "link/stream_upload.h"
#include "link/testing/link_sockets.h"
#include "platform/clock.h"
#include "sim/testing/sim_process.h"
#include "update/UpdaterMain.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoStatus final : public TextReceiver {
  public:
    void SetColor(TColor) override {}
    void SetText(std::string) override {}
    void Clear() override {}
};

// Pumps on every report, as the main window's progress bar does.
class PumpingProgress final : public ProgressUpdate {
  public:
    void Update(double, double, double) override { platform::process_messages(); }
    std::string ProgressText(double, double, double) override { return {}; }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Passes every report on to the main window's status line and adds up the
// time it takes there (setting and repainting the text).
class TimedStatus final : public TextReceiver {
  public:
    explicit TimedStatus(TextReceiver& window) : window(window) {}
    void SetColor(TColor color) override {
        const auto start = Clock::now();
        window.SetColor(color);
        seconds += seconds_since(start);
    }
    void SetText(std::string text) override {
        const auto start = Clock::now();
        window.SetText(std::move(text));
        seconds += seconds_since(start);
        ++texts;
    }
    void Clear() override { window.Clear(); }

    double seconds = 0;
    std::size_t texts = 0;

  private:
    TextReceiver& window;
};

// The same for the main window's progress bar, whose report also pumps.
class TimedProgress final : public ProgressUpdate {
  public:
    explicit TimedProgress(ProgressUpdate& window) : window(window) {}
    void Update(double current_fraction, double kib_done, double kib_total) override {
        const auto start = Clock::now();
        window.Update(current_fraction, kib_done, kib_total);
        seconds += seconds_since(start);
    }
    std::string ProgressText(double current_fraction, double kib_done, double kib_total) override {
        return window.ProgressText(current_fraction, kib_done, kib_total);
    }

    double seconds = 0;

  private:
    ProgressUpdate& window;
};

std::string write_random_file(const QTemporaryDir& folder, std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string path = folder.filePath("bench.bin").toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
}

// Bytes of one frame on the line: markers and 7-bit groups of the record.
std::size_t frame_line_bytes(std::size_t payload) {
    return 2 + (8 * (payload + 8) + 6) / 7;
}

// Every byte of a block upload of size bytes to destination, both ways, as
// the stand-in runs it: it asks for block 0, then blocks 1, 2, ... until one
// carries fewer than 1024 bytes, then declares the end.
std::size_t block_exchange_bytes(std::size_t size, const std::string& destination) {
    std::size_t bytes = std::string("#:DOWNLOAD#").size();
    bytes += frame_line_bytes(4) + frame_line_bytes(4 + destination.size() + 1);
    for (std::size_t offset = 0;; offset += 1024) {
        const std::size_t carried = std::min<std::size_t>(1024, size - std::min(size, offset));
        bytes += frame_line_bytes(4) + frame_line_bytes(4 + carried);
        if (carried < 1024) break;
    }
    return bytes + frame_line_bytes(1) + 1;
}

void report(const char* what, std::size_t size, double seconds, double limit) {
    const double rate = static_cast<double>(size) / seconds;
    std::printf("%-34s %9zu bytes in %7.3f s: %10.0f bytes/s", what, size, seconds, rate);
    if (limit > 0)
        std::printf(", limit %10.0f bytes/s, %5.1f%% of it", limit, 100.0 * rate / limit);
    std::printf("\n");
}

// Seconds from sending a file-size question about a path of n letters, which
// names no file, to its answer "-1#"; 0 when it failed. The stand-in answers
// once the whole question is in.
double file_size_question_seconds(std::size_t n) {
    const std::string question = ":testfile0/" + std::string(n, 'q') + "#";
    char reply[16];
    purge_input();
    const auto start = Clock::now();
    if (!send_text(question.c_str(), 5000) || read_reply(reply, '#', sizeof reply, 10000) != 3)
        return 0;
    return seconds_since(start);
}

// The byte rates the stand-in's paced line really carries, one per way: the
// time a long reply of its own takes to arrive, and the time a long question
// takes beyond a short one (which leaves out the fixed delays of a round trip).
struct LineRates {
    double to_program = 0;
    double to_stand_in = 0;
};

LineRates measured_line_rates(const sim::SimProcess& box) {
    const std::size_t size = 20000;
    LineRates rates;
    std::ofstream(box.root() + "/pace.txt", std::ios::binary) << std::string(size, 'x');
    std::vector<char> reply(size + 2);
    purge_input();
    std::uint8_t first = 0;
    if (send_text(":catfile0,/pace.txt#", 2000) && read_byte_timeout(first, 5000)) {
        const auto start = Clock::now();
        if (read_reply(reply.data(), '#', size + 1, 10000) == size)
            rates.to_program = static_cast<double>(size) / seconds_since(start);
    }
    const std::size_t short_path = 500;
    const std::size_t long_path = 8000;
    const double short_time = file_size_question_seconds(short_path);
    const double long_time = file_size_question_seconds(long_path);
    if (short_time > 0 && long_time > short_time)
        rates.to_stand_in = static_cast<double>(long_path - short_path) / (long_time - short_time);
    return rates;
}

bool bench_block_over_pty(const QTemporaryDir& folder) {
    sim::SimProcess box({.arguments = {"--pace"}});
    if (!box.start()) {
        std::fprintf(stderr, "stand-in: %s\n", box.error().c_str());
        return false;
    }
    const char* device = box.serial_device().c_str();
    if (!switch_controller_speed(device, 9600, 115200) ||
        !open_link(device, 100, 115200, socket_provider()->command_socket(), 0)) {
        std::fprintf(stderr, "cannot reach the stand-in at 115200 bps on %s\n", device);
        return false;
    }
    const std::size_t size = 100 * 1024;
    const std::string destination = "/bench.bin";
    const std::string path = write_random_file(folder, size);
    NoStatus status;
    PumpingProgress progress;
    const auto start = Clock::now();
    const bool ok = download_local_file(path, destination, {}, status, progress, false);
    const double seconds = seconds_since(start);
    const LineRates line = measured_line_rates(box);
    close_link();
    if (!ok) {
        std::fprintf(stderr, "block upload over the pseudo-terminal failed\n");
        return false;
    }
    const auto exchange = static_cast<double>(block_exchange_bytes(size, destination));
    report("block, pty paced to 115200 bps", size, seconds,
           static_cast<double>(size) * 11520.0 / exchange);
    if (line.to_program > 0 && line.to_stand_in > 0) {
        // Nearly all of the exchange goes to the stand-in: the limit on this line.
        const double line_rate = std::min(line.to_program, line.to_stand_in);
        const double limit = static_cast<double>(size) * line_rate / exchange;
        std::printf(
            "  the stand-in's paced line carries %.0f bytes/s to the program and %.0f bytes/s to "
            "the stand-in (%.1f%% and %.1f%% of 11 520);\n"
            "  on that line the limit is %.0f bytes/s and the program reaches %.1f%% of it\n",
            line.to_program, line.to_stand_in, 100.0 * line.to_program / 11520.0,
            100.0 * line.to_stand_in / 11520.0, limit,
            100.0 * static_cast<double>(size) / seconds / limit);
    }
    return true;
}

constexpr std::size_t stream_size = 4 * 1024 * 1024;
constexpr double stream_limit = 1024.0 * 1000.0;

// What a program run with --stream prints for the one run it makes.
constexpr char seconds_tag[] = "stream seconds ";

bool bench_stream_over_loopback(const QTemporaryDir& folder) {
    const std::string path = write_random_file(folder, stream_size);
    NoStatus status;
    PumpingProgress progress;
    const auto start = Clock::now();
    const bool ok = downnef_local_file(path, "/stream.bin", {}, status, progress);
    const double seconds = seconds_since(start);
    if (!ok) {
        std::fprintf(stderr, "stream upload failed\n");
        return false;
    }
    std::printf("%s%.6f\n", seconds_tag, seconds);
    return true;
}

// The same stream with the main window's own sinks, which report every piece.
bool bench_stream_through_window(const QTemporaryDir& folder) {
    const std::string path = write_random_file(folder, stream_size);
    TForm1 form;
    Form1 = &form;
    form.show();
    form.PageControl1->setCurrentIndex(4);
    TimedStatus status(*status_receiver);
    TimedProgress progress(*progress_gauge);
    progress.total = static_cast<double>(stream_size) / 1024.0;
    progress.base = 0.0;
    progress.step = 1.0;
    const auto start = Clock::now();
    const bool ok = downnef_local_file(path, "/window.bin", {}, status, progress);
    const double seconds = seconds_since(start);
    Form1 = nullptr;
    if (!ok) {
        std::fprintf(stderr, "stream upload through the window failed\n");
        return false;
    }
    std::printf("%s%.6f\n", seconds_tag, seconds);
    const double pieces = static_cast<double>((stream_size + 1023) / 1024);
    std::printf(
        "per piece: %.1f us in all, of which %.1f us in the status line (%zu texts set) and "
        "%.1f us in the progress bar and its pump\n",
        1e6 * seconds / pieces, 1e6 * status.seconds / pieces, status.texts,
        1e6 * progress.seconds / pieces);
    return true;
}

// One stream upload in a program of its own: "pump" or "window".
int run_stream(const std::string& sinks) {
    QTemporaryDir folder;
    sim::SimProcess box({.arguments = {"--no-serial"}});
    if (!box.start()) {
        std::fprintf(stderr, "stand-in: %s\n", box.error().c_str());
        return 1;
    }
    link_testing::LinkSockets sockets;
    if (!open_link(box.address().c_str(), 100, 0, sockets.command_socket(), controller_tcp_port)) {
        std::fprintf(stderr, "cannot connect to the stand-in at %s\n", box.address().c_str());
        return 1;
    }
    // The window lends the link its own sockets from its creation on.
    const bool ok = sinks == "window" ? bench_stream_through_window(folder)
                                      : bench_stream_over_loopback(folder);
    close_link();
    return ok ? 0 : 1;
}

struct StreamRun {
    double seconds = 0;
    std::string details;
};

// Runs this program with --stream sinks (under xvfb-run for an X server) and
// takes its figure; nothing when it failed.
std::optional<StreamRun> stream_in_own_program(const std::string& sinks, bool x_server,
                                               std::string& error) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", x_server ? "xcb" : "offscreen");
    child.setProcessEnvironment(environment);
    const QStringList own = {QCoreApplication::applicationFilePath(), "--stream",
                             QString::fromStdString(sinks)};
    if (x_server) {
        const QString xvfb_run = QStandardPaths::findExecutable("xvfb-run");
        if (xvfb_run.isEmpty()) {
            error = "xvfb-run is not installed";
            return std::nullopt;
        }
        child.start(xvfb_run, QStringList{"-a", "-s", "-screen 0 1280x1024x24"} + own);
    } else {
        child.start(own.first(), own.mid(1));
    }
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        error = child.readAllStandardError().toStdString();
        return std::nullopt;
    }
    StreamRun run;
    bool found = false;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(seconds_tag)) {
            run.seconds = line.mid(static_cast<qsizetype>(std::strlen(seconds_tag))).toDouble();
            found = run.seconds > 0;
        } else if (!line.isEmpty()) {
            run.details += "    " + line.toStdString() + "\n";
        }
    }
    if (!found) error = "no figure in its output";
    return found ? std::optional<StreamRun>(run) : std::nullopt;
}

// The stream with pump-only sinks and through the window offscreen and on an
// X server, the best of five runs each. The cases take turns, so that the
// load of a shared machine weighs on each alike.
bool bench_stream_cases() {
    struct Case {
        const char* what;
        const char* sinks;
        bool x_server;
        std::optional<StreamRun> best{};
        std::string error{};
    };
    Case cases[] = {{"pump-only sinks", "pump", false},
                    {"main window, offscreen", "window", false},
                    {"main window, X server (Xvfb)", "window", true}};
    const int runs = 5;
    for (int i = 0; i < runs; ++i) {
        for (Case& c : cases) {
            const std::optional<StreamRun> run =
                stream_in_own_program(c.sinks, c.x_server, c.error);
            if (run && (!c.best || run->seconds < c.best->seconds)) c.best = run;
        }
    }
    std::printf("stream, loopback, %zu bytes, limit %.0f bytes/s, best of %d runs:\n", stream_size,
                stream_limit, runs);
    const double pump_only =
        cases[0].best ? static_cast<double>(stream_size) / cases[0].best->seconds : 0;
    bool ok = true;
    for (const Case& c : cases) {
        if (!c.best) {
            std::printf("  %-30s not measured: %s\n", c.what, c.error.c_str());
            ok = false;
            continue;
        }
        const double rate = static_cast<double>(stream_size) / c.best->seconds;
        std::printf("  %-30s %7.3f s: %10.0f bytes/s, %5.1f%% of the limit", c.what,
                    c.best->seconds, rate, 100.0 * rate / stream_limit);
        if (pump_only > 0) std::printf(", %5.1f%% of pump-only", 100.0 * rate / pump_only);
        std::printf("\n%s", c.best->details.c_str());
    }
    return ok;
}

bool bench_command_channel_over_loopback(const QTemporaryDir& folder) {
    const std::size_t size = 1024 * 1024;
    const std::string path = write_random_file(folder, size);
    NoStatus status;
    PumpingProgress progress;
    const auto start = Clock::now();
    const bool ok = downlem_local_file(path, "/lem.bin", {}, status, progress);
    const double seconds = seconds_since(start);
    if (!ok) {
        std::fprintf(stderr, "command-channel upload failed\n");
        return false;
    }
    report("command channel, loopback", size, seconds, 0);

    // Where the time goes: each part timed on its own.
    std::mt19937 random(7);
    std::vector<std::uint8_t> chunk(512);
    for (auto& b : chunk) b = static_cast<std::uint8_t>(random());
    const int rounds = 400;
    auto t = Clock::now();
    std::size_t escaped = 0;
    for (int i = 0; i < rounds; ++i) escaped += escape_command_text(chunk).size();
    const double escape_ms = 1000.0 * seconds_since(t) / rounds;
    t = Clock::now();
    for (int i = 0; i < rounds; ++i) send_downlem_chunk(chunk, "/probe.bin", i == 0);
    const double chunk_ms = 1000.0 * seconds_since(t) / rounds;
    t = Clock::now();
    for (int i = 0; i < rounds; ++i) check_remote_file_size({}, "/probe.bin", 0);
    const double check_ms = 1000.0 * seconds_since(t) / rounds;

    const double chunks = static_cast<double>((size + 511) / 512);
    const double blocks = static_cast<double>((size + 10239) / 10240);
    std::printf("  pause before the first block:   %7.3f s\n", 0.5);
    std::printf(
        "  %6.0f chunk round trips:      %7.3f s (%.3f ms each, of which %.4f ms "
        "escaping %zu bytes)\n",
        chunks, chunks * chunk_ms / 1000.0, chunk_ms, escape_ms, escaped / rounds);
    std::printf("  %6.0f size checks:            %7.3f s (%.3f ms each)\n", blocks,
                blocks * check_ms / 1000.0, check_ms);
    std::printf("  rest (file reads, progress):    %7.3f s\n",
                seconds - 0.5 - (chunks * chunk_ms + blocks * check_ms) / 1000.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--stream") == 0) return run_stream(argv[2]);

    QTemporaryDir folder;
    link_testing::LinkSockets sockets;
    bool ok = bench_block_over_pty(folder);

    sim::SimProcess box({.arguments = {"--no-serial"}});
    if (!box.start()) {
        std::fprintf(stderr, "stand-in: %s\n", box.error().c_str());
        return 1;
    }
    if (!open_link(box.address().c_str(), 100, 0, sockets.command_socket(), controller_tcp_port)) {
        std::fprintf(stderr, "cannot connect to the stand-in at %s\n", box.address().c_str());
        return 1;
    }
    ok = bench_command_channel_over_loopback(folder) && ok;
    close_link();
    ok = bench_stream_cases() && ok;
    return ok ? 0 : 1;
}
