/*
 * Describes every command-line option once, in a table that both registers the options with a
 * QCommandLineParser and reads them back into ProgramOptions. Each entry holds its names, value
 * name, default and help text, plus an apply function, which is mostly a template instantiated
 * with a pointer to the field it fills. add_program_options must run before the parser processes
 * the arguments. read_program_options then applies the entries in table order and stops at the
 * first error message.
 */
#include "sim/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStringList>
#include <cstdint>
#include <set>
#include <string>

namespace sim {
namespace {

// What the command line gave for one option: whether it was there, its last
// value (or its default) and all its values.
struct Given {
    // From isSet, so a default value alone does not make it true.
    bool set = false;
    QString value;
    // Qt gives the defaults here when the option was absent.
    QStringList values;
};

// Takes what was given into the options; an error message, or empty.
using Apply = QString (*)(ProgramOptions&, const Given&);

struct Option {
    const char* short_name;  // nullptr: none
    const char* name;
    const char* value_name;  // nullptr: a switch
    // nullptr: no default.
    const char* default_value;
    const char* help;
    // Called on every read, whether or not the option was given.
    Apply apply;
};

// Shared error text of the number options.
constexpr char not_whole_number[] = "times and counts are whole numbers";

// Writes the field on every read: the value given, the default, or empty text when the option has
// neither.
template <std::string ControllerOptions::*field>
QString controller_text(ProgramOptions& o, const Given& given) {
    o.controller.*field = given.value.toStdString();
    return {};
}

template <std::string HostOptions::*field>
QString host_text(ProgramOptions& o, const Given& given) {
    o.host.*field = given.value.toStdString();
    return {};
}

// Takes only a whole number that fits an unsigned int; "3000" passes, while "-1" and "2.5" return
// the error and leave the field as it was.
template <std::uint32_t ControllerOptions::*field>
QString milliseconds(ProgramOptions& o, const Given& given) {
    bool ok = false;
    const uint value = given.value.toUInt(&ok);
    if (!ok) return not_whole_number;
    o.controller.*field = value;
    return {};
}

// A switch: the field is true exactly when the option appears.
template <bool Faults::*field>
QString fault(ProgramOptions& o, const Given& given) {
    o.controller.faults.*field = given.set;
    return {};
}

// Adds each given word to the set, so repeats collapse and entries already there are kept.
template <std::set<std::string> Faults::*field>
QString fault_words(ProgramOptions& o, const Given& given) {
    for (const QString& word : given.values)
        (o.controller.faults.*field).insert(word.toStdString());
    return {};
}

// Numbers separated by commas, blanks around each allowed.
template <std::set<unsigned> Faults::*field>
QString fault_frames(ProgramOptions& o, const Given& given) {
    // For example, "1, 3,,5" yields 1, 3 and 5, since empty parts are skipped and each part is
    // trimmed. An absent option has empty text and adds nothing. At the first bad part the error
    // returns with the earlier numbers already added.
    for (const QString& part : given.value.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned n = part.trimmed().toUInt(&ok);
        if (!ok) return "frame lists are numbers separated by commas";
        (o.controller.faults.*field).insert(n);
    }
    return {};
}

QString root_folder(ProgramOptions& o, const Given& given) {
    // The folder must already exist when the options are read; it is not created.
    if (!given.set) return "--root is required (see --help)";
    if (!QDir(given.value).exists()) return "no such folder: " + given.value;
    o.controller.root = given.value.toStdString();
    return {};
}

QString probe_letter(ProgramOptions& o, const Given& given) {
    // Only the length is checked here, not which letter it is.
    if (given.value.size() != 1) return "--probe-answer takes one letter";
    o.controller.probe_answer = given.value.at(0).toLatin1();
    return {};
}

QString retry_count(ProgramOptions& o, const Given& given) {
    bool ok = false;
    // Signed, unlike the millisecond options, so a negative count is taken; 0 aborts at the first
    // failed answer, because the first retry already exceeds it.
    o.controller.request_retries = given.value.toInt(&ok);
    return ok ? QString() : QString(not_whole_number);
}

QString low_level_replies(ProgramOptions& o, const Given& given) {
    // When absent, the replies already in the options stay as the default; when given, they
    // replace them in the order given.
    if (!given.set) return {};
    o.controller.low_level_version_replies.clear();
    for (const QString& reply : given.values)
        o.controller.low_level_version_replies.push_back(reply.toStdString());
    return {};
}

// Reading applies entries top to bottom and stops at the first error, so a problem with --root,
// being first, is reported before any other.
constexpr Option options[] = {
    {"r", "root", "folder", nullptr,
     "Folder that holds the controller's files (required); every controller path maps below it. "
     "A file is stored only in a folder that is there, so it holds the controller's folders: "
     "belvekem, root, etc/rc.d/functions.d.",
     root_folder},
    {"a", "address", "address", "127.0.0.1", "Loopback address to listen on. Default: 127.0.0.1.",
     host_text<&HostOptions::address>},
    {nullptr, "no-serial", nullptr, nullptr, "No pseudo-terminal: TCP only.",
     [](ProgramOptions& o, const Given& given) {
         // The serial side stays on unless this switch is given.
         o.host.serial = !given.set;
         return QString();
     }},
    {nullptr, "exit-with-stdin", nullptr, nullptr,
     "End when standard input closes, so that a test that dies takes its stand-in along.",
     [](ProgramOptions& o, const Given& given) {
         // True only when the switch is given.
         o.exit_with_stdin = given.set;
         return QString();
     }},
    {nullptr, "serial-link", "path", nullptr,
     "Also make a symbolic link at this path to the pseudo-terminal; a link already there is "
     "replaced, anything else is left alone and ends the start.",
     host_text<&HostOptions::serial_link>},
    {nullptr, "pace", nullptr, nullptr,
     "Pace the serial traffic, both ways, to the byte rate of the line's speed.",
     [](ProgramOptions& o, const Given& given) {
         o.host.pace = given.set;
         return QString();
     }},
    {"t", "transcript", "file", nullptr,
     "Write the transcript of everything received to this file.",
     host_text<&HostOptions::transcript>},
    {nullptr, "firmware", "version", "2.14.14",
     "Firmware version when the program file names none (a first line \"version X.Y.Z\" in "
     "/belvekem/belvekem). Default: 2.14.14.",
     controller_text<&ControllerOptions::firmware_version>},
    {nullptr, "product-tag", "tag", "KX1", "Answer to #:GVZ#. Default: KX1.",
     controller_text<&ControllerOptions::product_tag>},
    {nullptr, "product-name", "name", "KX1", "Answer to #:GVP#. Default: KX1.",
     controller_text<&ControllerOptions::product_name>},
    {nullptr, "downgrade-answer", "text", "no",
     "Answer to #:DOWNASK...# (\"yes\" allows a downgrade). Default: no.",
     controller_text<&ControllerOptions::downgrade_answer>},
    {nullptr, "root-password", "password", nullptr,
     "Password of the serial console's root login (default: the program's setting).",
     controller_text<&ControllerOptions::root_password>},
    {nullptr, "access-code", "code", nullptr,
     "Code the low-level program expects (default: the program's setting).",
     controller_text<&ControllerOptions::access_code>},
    {nullptr, "probe-answer", "letter", "P",
     "Letter that answers the probe: A, L or P. Default: P.", probe_letter},
    {nullptr, "reboot-silence", "ms", "3000",
     "Milliseconds of silence after a reboot. Default: 3000.",
     milliseconds<&ControllerOptions::reboot_silence_ms>},
    {nullptr, "low-level-window", "ms", "0",
     "Milliseconds the low-level program listens at power-on and after each reboot before the "
     "controller program starts; 0: never. Default: 0.",
     milliseconds<&ControllerOptions::low_level_window_ms>},
    {nullptr, "request-timeout", "ms", "4000",
     "Block upload: milliseconds a request waits for its answer before it is asked again. "
     "Default: 4000.",
     milliseconds<&ControllerOptions::request_timeout_ms>},
    {nullptr, "request-retries", "count", "3",
     "Block upload: times a request is asked again before the controller aborts with 'A'. "
     "Default: 3.",
     retry_count},
    {nullptr, "stream-timeout", "ms", "30000",
     "Stream upload: milliseconds an idle data channel is kept. Default: 30000.",
     milliseconds<&ControllerOptions::stream_timeout_ms>},
    {nullptr, "silent", "verb", nullptr,
     "Fault: never answer the command whose verb (after ':') starts with this text; repeatable.",
     fault_words<&Faults::silent_commands>},
    {nullptr, "refuse-speed-switch", nullptr, nullptr,
     "Fault: answer #:SB...# with '0' and keep the speed.", fault<&Faults::refuse_speed_switch>},
    {nullptr, "corrupt-frames", "list", nullptr,
     "Fault: send these block-upload requests (counted from 0 over the run, comma-separated) "
     "with a broken CRC.",
     fault_frames<&Faults::corrupt_frames>},
    {nullptr, "drop-frames", "list", nullptr,
     "Fault: never send these block-upload requests (counted from 0, comma-separated).",
     fault_frames<&Faults::drop_frames>},
    {nullptr, "stall-data-channel", nullptr, nullptr,
     "Fault: take the stream on port 3494 but never confirm it.",
     fault<&Faults::stall_data_channel>},
    {nullptr, "shell-never-answers", nullptr, nullptr,
     "Fault: remote shell lines are neither run nor answered.",
     fault<&Faults::shell_never_answers>},
    {nullptr, "shell-never-answers-to", "word", nullptr,
     "Fault: remote shell lines with this command word (\"mv\", ...) are neither run nor "
     "answered; repeatable.",
     fault_words<&Faults::unanswered_shell_commands>},
    {nullptr, "silent-low-level", nullptr, nullptr,
     "Fault: the low-level program takes its access code, then never answers.",
     fault<&Faults::silent_low_level>},
    {nullptr, "low-level-reply", "text", nullptr,
     "Answer of the low-level program to :GVN#, used in turn, the last one repeated; "
     "repeatable. Default: EM1#.",
     low_level_replies},
    {nullptr, "no-return-after-reboot", nullptr, nullptr,
     "Fault: after a reboot nothing answers again.", fault<&Faults::no_return_after_reboot>},
    {nullptr, "return-into-backup", nullptr, nullptr,
     "Fault: after a reboot the backup program runs, whatever the md5 says.",
     fault<&Faults::return_into_backup>},
};

}  // namespace

void add_program_options(QCommandLineParser& parser) {
    for (const Option& option : options) {
        QStringList names{option.name};
        // A short name, when there is one, is a second name for the same option.
        if (option.short_name != nullptr) names.prepend(option.short_name);
        // A null value name becomes empty text, which makes the option a switch, and a null
        // default gives no default.
        parser.addOption(
            QCommandLineOption(names, option.help, option.value_name, option.default_value));
    }
}

QString read_program_options(const QCommandLineParser& parser, ProgramOptions& out) {
    for (const Option& option : options) {
        // Switches are read with no value, so value and values stay empty for them.
        const Given given{
            parser.isSet(option.name),
            option.value_name != nullptr ? parser.value(option.name) : QString(),
            option.value_name != nullptr ? parser.values(option.name) : QStringList()};
        // Every entry is applied even when its option is absent, so each apply function has to
        // handle the not-given case.
        const QString error = option.apply(out, given);
        // Options after the failing one keep what they had.
        if (!error.isEmpty()) return error;
    }
    // Empty text means every option was read.
    return {};
}

}  // namespace sim
