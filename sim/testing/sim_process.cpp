/*
 * Runs controlbox-sim as a child process for end-to-end tests and reads back what it recorded. The
 * constructor fixes a root folder, a listening address and a transcript path, the last always
 * inside a private temporary folder. start launches the program with these as options and reads
 * its standard output until it prints "ready", noting the serial device it names on the way. stop
 * ends the child and the destructor calls it, so the transcript file is complete once stop
 * returns. transcript_lines and transcript_commands read that file afresh on each call, so they
 * also work while the program runs.
 */
#include "sim/testing/sim_process.h"

#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>

#include "sim/root_folder.h"

namespace sim {

std::string private_loopback_address(int instance) {
    // Process ids stay below 2^22: 6 bits, 8 bits, 8 bits. The second number
    // never is 0, so try-outs on 127.0.0.1 stay out of the way.
    const auto pid = static_cast<unsigned>(::getpid());
    // instance % 3 picks one of three blocks of 64 in the second number, so x stays within 1..192.
    // Example: pid 0x123456 and instance 1 give x = 1 + 64 + 0x12 = 83, then 0x34 and 0x56, so the
    // address is 127.83.52.86. Instance 3 gives the same address as instance 0.
    const unsigned x = 1 + 64 * static_cast<unsigned>(instance % 3) + ((pid >> 16) & 0x3FU);
    return "127." + std::to_string(x) + "." + std::to_string((pid >> 8) & 0xFFU) + "." +
           std::to_string(pid & 0xFFU);
}

// temporary_ is made before the root is chosen because an empty root is placed inside it. Both go
// away with this object.
SimProcess::SimProcess(SimProcessSettings settings)
    : settings_(std::move(settings)), temporary_(std::make_unique<QTemporaryDir>()) {
    if (settings_.root.empty()) {
        settings_.root = temporary_->filePath("root").toStdString();
        QDir().mkpath(QString::fromStdString(settings_.root));
    }
    // Runs for a given root as well, so a caller's folder also gets the controller's folders.
    RootFolder(settings_.root).make_controller_folders();
    if (settings_.address.empty()) settings_.address = private_loopback_address();
    // The transcript always lives in the temporary folder, even when a root was given, so it is
    // removed with this object.
    transcript_ = temporary_->filePath("transcript.txt").toStdString();
}

SimProcess::~SimProcess() {
    stop();
}

bool SimProcess::start(int timeout_ms) {
    process_ = std::make_unique<QProcess>();
    // The pipe to its standard input closes when this process ends, however it ends.
    QStringList args{"--exit-with-stdin",
                     "--root",
                     QString::fromStdString(settings_.root),
                     "--address",
                     QString::fromStdString(settings_.address),
                     "--transcript",
                     QString::fromStdString(transcript_)};
    // Caller arguments come after the fixed options.
    for (const std::string& a : settings_.arguments) args << QString::fromStdString(a);
    // The child's standard error goes straight to this process's, while its standard output stays
    // readable here for the ready handshake.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(CONTROLBOX_SIM_PATH, args);
    if (!process_->waitForStarted(timeout_ms)) {
        error_ = "controlbox-sim did not start: " + process_->errorString().toStdString();
        return false;
    }
    // The wait for "ready" gets its own timeout_ms after waitForStarted, so start can take up to
    // about twice timeout_ms in all.
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        while (process_->canReadLine()) {
            const QString line = QString::fromUtf8(process_->readLine()).trimmed();
            // The text after the 7-character prefix is the device path. A later such line replaces
            // an earlier one, and other lines before "ready" are dropped.
            if (line.startsWith("serial ")) serial_device_ = line.mid(7).toStdString();
            if (line == "ready") return true;
        }
        // Buffered lines are drained before this check, so output the program wrote just before
        // ending is still read.
        if (process_->state() == QProcess::NotRunning) {
            error_ = "controlbox-sim ended before it was ready (exit " +
                     std::to_string(process_->exitCode()) + ")";
            return false;
        }
        // At least 1 ms, so that a deadline on the point of expiring does not pass 0. The outer
        // loop condition then ends the wait.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    error_ = "controlbox-sim was not ready in time";
    return false;
}

void SimProcess::stop() {
    // Does nothing when start was never called or the child has already ended, which makes the
    // destructor's call harmless.
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

std::vector<std::string> SimProcess::transcript_lines() const {
    std::vector<std::string> lines;
    QFile f(QString::fromStdString(transcript_));
    if (!f.open(QIODevice::ReadOnly)) return lines;
    // Blank lines are skipped, so a trailing line end adds no entry. A file that cannot be opened
    // gives an empty list.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    }
    return lines;
}

std::vector<std::string> SimProcess::transcript_commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : transcript_lines()) {
        const std::size_t kind = line.find(' ');
        // Lines have the form "<channel> <kind> <bytes>". Example: "3490 command #:GVN#" gives
        // kind "command" and bytes "#:GVN#". The bytes may contain spaces, since everything after
        // the second space is taken.
        const std::size_t bytes = line.find(' ', kind + 1);
        // Lines with fewer than two spaces are skipped.
        if (kind == std::string::npos || bytes == std::string::npos) continue;
        const std::string k = line.substr(kind + 1, bytes - kind - 1);
        if (k == "command" || k == "probe") commands.push_back(line.substr(bytes + 1));
    }
    return commands;
}

}  // namespace sim
