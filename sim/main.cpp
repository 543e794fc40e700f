// controlbox-sim: a stand-in for the mount's control box, for tests and try-outs.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "sim/control_box_host.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) {
    stop_requested = 1;
}

bool parse_indices(const QString& text, std::set<unsigned>& out) {
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned n = part.trimmed().toUInt(&ok);
        if (!ok) return false;
        out.insert(n);
    }
    return true;
}

bool parse_ms(const QString& text, std::uint32_t& out) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (ok) out = value;
    return ok;
}

int fail(const QString& message) {
    std::fprintf(stderr, "controlbox-sim: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("controlbox-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays the mount's control box: the controller program on TCP ports 3490 (commands) and "
        "3494 "
        "(data channel), the low-level program on TCP port 3493, and the serial line on a "
        "pseudo-terminal whose path is printed as \"serial <path>\". It keeps its files below the "
        "root folder, answers from them, and records every command it receives.\n"
        "When it is ready it prints \"ready\". SIGINT or SIGTERM ends it.");
    parser.addHelpOption();
    const QCommandLineOption root(
        {"r", "root"},
        "Folder that holds the controller's files (required); every controller path maps below it. "
        "A file is stored only in a folder that is there, so it holds the controller's folders: "
        "belvekem, root, etc/rc.d/functions.d.",
        "folder");
    const QCommandLineOption address({"a", "address"},
                                     "Loopback address to listen on. Default: 127.0.0.1.",
                                     "address", "127.0.0.1");
    const QCommandLineOption no_serial("no-serial", "No pseudo-terminal: TCP only.");
    const QCommandLineOption stdin_bound(
        "exit-with-stdin",
        "End when standard input closes, so that a test that dies takes its stand-in along.");
    const QCommandLineOption serial_link(
        "serial-link",
        "Also make a symbolic link at this path to the pseudo-terminal; a link already there is "
        "replaced, anything else is left alone and ends the start.",
        "path");
    const QCommandLineOption pace(
        "pace", "Pace the serial traffic, both ways, to the byte rate of the line's speed.");
    const QCommandLineOption transcript(
        {"t", "transcript"}, "Write the transcript of everything received to this file.", "file");
    const QCommandLineOption firmware(
        "firmware",
        "Firmware version when the program file names none (a first line \"version X.Y.Z\" in "
        "/belvekem/belvekem). Default: 2.14.14.",
        "version", "2.14.14");
    const QCommandLineOption tag("product-tag", "Answer to #:GVZ#. Default: KX1.", "tag", "KX1");
    const QCommandLineOption name("product-name", "Answer to #:GVP#. Default: KX1.", "name", "KX1");
    const QCommandLineOption downgrade(
        "downgrade-answer", "Answer to #:DOWNASK...# (\"yes\" allows a downgrade). Default: no.",
        "text", "no");
    const QCommandLineOption password(
        "root-password",
        "Password of the serial console's root login (default: the program's setting).",
        "password");
    const QCommandLineOption access(
        "access-code", "Code the low-level program expects (default: the program's setting).",
        "code");
    const QCommandLineOption probe(
        "probe-answer", "Letter that answers the probe: A, L or P. Default: P.", "letter", "P");
    const QCommandLineOption silence(
        "reboot-silence", "Milliseconds of silence after a reboot. Default: 3000.", "ms", "3000");
    const QCommandLineOption window(
        "low-level-window",
        "Milliseconds the low-level program listens at power-on and after each reboot before the "
        "controller program starts; 0: never. Default: 0.",
        "ms", "0");
    const QCommandLineOption request_timeout("request-timeout",
                                             "Block upload: milliseconds a request waits for its "
                                             "answer before it is asked again. Default: 4000.",
                                             "ms", "4000");
    const QCommandLineOption request_retries("request-retries",
                                             "Block upload: times a request is asked again before "
                                             "the controller aborts with 'A'. Default: 3.",
                                             "count", "3");
    const QCommandLineOption stream_timeout(
        "stream-timeout",
        "Stream upload: milliseconds an idle data channel is kept. Default: 30000.", "ms", "30000");
    const QCommandLineOption silent(
        "silent",
        "Fault: never answer the command whose verb (after ':') starts with this text; repeatable.",
        "verb");
    const QCommandLineOption refuse_switch("refuse-speed-switch",
                                           "Fault: answer #:SB...# with '0' and keep the speed.");
    const QCommandLineOption corrupt("corrupt-frames",
                                     "Fault: send these block-upload requests (counted from 0 over "
                                     "the run, comma-separated) with a broken CRC.",
                                     "list");
    const QCommandLineOption drop(
        "drop-frames",
        "Fault: never send these block-upload requests (counted from 0, comma-separated).", "list");
    const QCommandLineOption stall("stall-data-channel",
                                   "Fault: take the stream on port 3494 but never confirm it.");
    const QCommandLineOption mute_shell("shell-never-answers",
                                        "Fault: remote shell lines are neither run nor answered.");
    const QCommandLineOption mute_shell_command(
        "shell-never-answers-to",
        "Fault: remote shell lines with this command word (\"mv\", ...) are neither run nor "
        "answered; repeatable.",
        "word");
    const QCommandLineOption silent_low_level(
        "silent-low-level",
        "Fault: the low-level program takes its access code, then never answers.");
    const QCommandLineOption low_level_reply(
        "low-level-reply",
        "Answer of the low-level program to :GVN#, used in turn, the last one repeated; "
        "repeatable. Default: EM1#.",
        "text");
    const QCommandLineOption no_return("no-return-after-reboot",
                                       "Fault: after a reboot nothing answers again.");
    const QCommandLineOption into_backup(
        "return-into-backup",
        "Fault: after a reboot the backup program runs, whatever the md5 says.");
    parser.addOptions({root,
                       address,
                       no_serial,
                       stdin_bound,
                       serial_link,
                       pace,
                       transcript,
                       firmware,
                       tag,
                       name,
                       downgrade,
                       password,
                       access,
                       probe,
                       silence,
                       window,
                       request_timeout,
                       request_retries,
                       stream_timeout,
                       silent,
                       refuse_switch,
                       corrupt,
                       drop,
                       stall,
                       mute_shell,
                       mute_shell_command,
                       silent_low_level,
                       low_level_reply,
                       no_return,
                       into_backup});
    parser.process(app);

    if (!parser.isSet(root)) return fail("--root is required (see --help)");
    if (!QDir(parser.value(root)).exists()) return fail("no such folder: " + parser.value(root));

    sim::ControllerOptions o;
    o.root = parser.value(root).toStdString();
    o.firmware_version = parser.value(firmware).toStdString();
    o.product_tag = parser.value(tag).toStdString();
    o.product_name = parser.value(name).toStdString();
    o.downgrade_answer = parser.value(downgrade).toStdString();
    o.root_password = parser.value(password).toStdString();
    o.access_code = parser.value(access).toStdString();
    const QString letter = parser.value(probe);
    if (letter.size() != 1) return fail("--probe-answer takes one letter");
    o.probe_answer = letter.at(0).toLatin1();
    bool retries_ok = false;
    o.request_retries = parser.value(request_retries).toInt(&retries_ok);
    if (!retries_ok || !parse_ms(parser.value(silence), o.reboot_silence_ms) ||
        !parse_ms(parser.value(window), o.low_level_window_ms) ||
        !parse_ms(parser.value(request_timeout), o.request_timeout_ms) ||
        !parse_ms(parser.value(stream_timeout), o.stream_timeout_ms)) {
        return fail("times and counts are whole numbers");
    }
    for (const QString& verb : parser.values(silent))
        o.faults.silent_commands.insert(verb.toStdString());
    o.faults.refuse_speed_switch = parser.isSet(refuse_switch);
    if (!parse_indices(parser.value(corrupt), o.faults.corrupt_frames) ||
        !parse_indices(parser.value(drop), o.faults.drop_frames)) {
        return fail("frame lists are numbers separated by commas");
    }
    o.faults.stall_data_channel = parser.isSet(stall);
    o.faults.shell_never_answers = parser.isSet(mute_shell);
    for (const QString& word : parser.values(mute_shell_command))
        o.faults.unanswered_shell_commands.insert(word.toStdString());
    o.faults.silent_low_level = parser.isSet(silent_low_level);
    if (parser.isSet(low_level_reply)) {
        o.low_level_version_replies.clear();
        for (const QString& reply : parser.values(low_level_reply))
            o.low_level_version_replies.push_back(reply.toStdString());
    }
    o.faults.no_return_after_reboot = parser.isSet(no_return);
    o.faults.return_into_backup = parser.isSet(into_backup);

    sim::HostOptions h;
    h.address = parser.value(address).toStdString();
    h.serial = !parser.isSet(no_serial);
    h.serial_link = parser.value(serial_link).toStdString();
    h.pace = parser.isSet(pace);
    h.transcript = parser.value(transcript).toStdString();

    sim::ControlBoxHost host(o, h);
    if (!host.start()) return fail(QString::fromStdString(host.error()));
    if (h.serial) std::printf("serial %s\n", host.serial_device().c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    QTimer stop_check;
    QObject::connect(&stop_check, &QTimer::timeout, &app, [] {
        if (stop_requested != 0) QCoreApplication::quit();
    });
    stop_check.start(50);
    std::unique_ptr<QSocketNotifier> stdin_watch;
    if (parser.isSet(stdin_bound)) {
        stdin_watch = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdin_watch.get(), &QSocketNotifier::activated, &app, [] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
        });
    }
    const int status = QCoreApplication::exec();
    host.finish();
    return status;
}
