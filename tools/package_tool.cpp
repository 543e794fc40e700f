// zanter-package: builds a firmware package from files, optionally with the
// install list, so that a demo or test package comes from one command.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "tools/package_writer.h"

namespace {

// Everything the command line asks for, filled by parse_arguments and then used by
// add_install_list and write_package. entries keeps the package order: ENTRY=FILE arguments first,
// then each folder's files, then filelist.txt when one is made.
struct options {
    std::vector<package_entry> entries;
    std::vector<std::string> folders;  // as given, read after the ENTRY=FILE arguments
    std::vector<std::string> listed;   // entries of --folder, in order
    // Folder prefix of each install list line's destination. When empty, no install list is built
    // and any --permission or --products is refused.
    std::string install_to;
    // Fourth and fifth install list fields, keyed by entry name. A repeated key keeps the last
    // value given.
    std::map<std::string, std::string> permissions;
    std::map<std::string, std::string> products;
    // Replaced by the --output value, which the parser reports as package_file_name when -o is
    // absent.
    std::string output = package_file_name;
};

// Splits at the first '=', so "a=b=c" gives left "a" and right "b=c". A text with no '=', or one
// that starts with '=', fails; an empty right side is allowed.
bool split_pair(const std::string& text, std::string& left, std::string& right) {
    const auto at = text.find('=');
    if (at == std::string::npos || at == 0) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

// Reads the whole file as raw bytes. On failure, error names the path and Qt's reason.
bool read_whole_file(const QString& path, std::string& data, std::string& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    data = file.readAll().toStdString();
    if (file.error() != QFileDevice::NoError) {
        error = "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

// Adds every file below folder, hidden ones included, as an entry named by its relative path, and
// records each name in listed for the install list. The first unreadable file stops the loop with
// error set.
bool add_folder(const std::string& folder, options& opts, std::string& error) {
    const QDir root(QDir(QString::fromStdString(folder)).absolutePath());
    if (!root.exists()) {
        error = "no folder " + folder;
        return false;
    }
    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Sorting the full paths gives an order that does not depend on the directory listing, so the
    // same folder always yields the same package and install list.
    files.sort();
    for (const QString& path : files) {
        package_entry entry{root.relativeFilePath(path).toStdString(), {}};
        if (!read_whole_file(path, entry.data, error)) return false;
        opts.listed.push_back(entry.name);
        opts.entries.push_back(std::move(entry));
    }
    return true;
}

// Bad usage: a message on stderr and exit status 2.
int bad_usage(const QString& message) {
    std::fprintf(stderr, "zanter-package: %s (see --help)\n", qPrintable(message));
    return 2;
}

// Any other failure: the message on stderr and exit status 1.
int cannot(const std::string& error) {
    std::fprintf(stderr, "zanter-package: %s\n", error.c_str());
    return 1;
}

// Takes the values an option was given, its default when it was not there;
// the message for bad usage, else empty.
using apply_values = QString (*)(options& opts, const QString& option, const QStringList& values);

// One row of option_table. The parser option is made from the names, value name, default and help;
// apply then receives the values the parser found.
struct option_entry {
    const char* short_name;  // nullptr: none
    const char* name;
    const char* value_name;
    const char* default_value;
    const char* help;
    apply_values apply;
};

// A single-value option given twice keeps its last value; no value gives an empty string.
QString last_value(const QStringList& values) {
    return values.isEmpty() ? QString() : values.constLast();
}

// ENTRY=TEXT values of a repeatable option, keyed by entry.
QString entry_texts(std::map<std::string, std::string>& named, const QString& option,
                    const QStringList& values) {
    std::string left;
    std::string right;
    // Each ENTRY=TEXT overwrites an earlier one for the same entry. The first malformed value
    // stops with a usage message that names the option.
    for (const QString& value : values) {
        if (!split_pair(value.toStdString(), left, right))
            return "--" + option + " takes ENTRY=TEXT";
        named[left] = right;
    }
    return {};
}

// Each row is registered with the parser, and each apply runs once per parse, in table order, even
// when its option was not given.
constexpr option_entry option_table[] = {
    {nullptr, "folder", "dir", nullptr,
     "Store every regular file under this folder, in name order, as the entry named by its "
     "path relative to the folder ('/' between folders); repeatable.",
     [](options& opts, const QString&, const QStringList& values) {
         // Folders are only recorded here; read_entries reads their files after the ENTRY=FILE
         // arguments.
         for (const QString& dir : values) opts.folders.push_back(dir.toStdString());
         return QString();
     }},
    {nullptr, "install-to", "path", nullptr,
     "Also store the install list \"filelist.txt\" with one line per file of --folder: "
     "ENTRY,PATH/ENTRY,MD5.",
     [](options& opts, const QString&, const QStringList& values) {
         opts.install_to = last_value(values).toStdString();
         return QString();
     }},
    {nullptr, "permission", "entry=text", nullptr,
     "Fourth field of ENTRY's install list line: \"*\" to make the file executable and run "
     "it, or a chmod mode such as 644; repeatable.",
     [](options& opts, const QString& option, const QStringList& values) {
         return entry_texts(opts.permissions, option, values);
     }},
    {nullptr, "products", "entry=list", nullptr,
     "Fifth field of ENTRY's line: product tags separated by ';', or '-' and the tags to leave "
     "out; needs --permission for the same entry; repeatable.",
     [](options& opts, const QString& option, const QStringList& values) {
         return entry_texts(opts.products, option, values);
     }},
    {"o", "output", "path", package_file_name, "The package to write. Default: data.dat.",
     [](options& opts, const QString&, const QStringList& values) {
         opts.output = last_value(values).toStdString();
         return QString();
     }},
};

// Reads the ENTRY=FILE arguments, then the files of each --folder; 0, or
// the exit status of the first failure.
int read_entries(const QStringList& positional, options& opts) {
    std::string left;
    std::string right;
    std::string error;
    // Only the first '=' splits, so a FILE part may itself hold '='. An argument without '=' is
    // bad usage (2); an unreadable file is an error (1).
    for (const QString& argument : positional) {
        if (!split_pair(argument.toStdString(), left, right))
            return bad_usage("bad argument \"" + argument + "\"");
        package_entry entry{left, {}};
        if (!read_whole_file(QString::fromStdString(right), entry.data, error))
            return cannot(error);
        opts.entries.push_back(std::move(entry));
    }
    // Folders are read in the order given, after all positional entries, through the same error
    // string.
    for (const std::string& dir : opts.folders) {
        if (!add_folder(dir, opts, error)) return cannot(error);
    }
    return 0;
}

// 0 when parsed, -1 when the help was shown, else the exit status.
int parse_arguments(const QStringList& arguments, options& opts) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Builds a firmware package: every file becomes one named entry, and the whole package is "
        "scrambled with the program's package key (the stored setting \"package_key\", or its "
        "built-in default; the key is never printed).\n"
        "Example, a demo package from a folder in one command:\n"
        "  zanter-package --folder demo/firmware --install-to /belvekem \\\n"
        "      --permission belvekem='*' updateversion.txt=demo/updateversion.txt\n"
        "Exit status: 0 when the package was written, 1 on an error, 2 on bad usage.");
    const QCommandLineOption help({"h", "help"}, "Show this text and exit.");
    parser.addOption(help);
    // The short name comes first when there is one, e.g. {"o", "output"}. The default given here
    // is what parser.values returns when the option is absent.
    for (const option_entry& option : option_table) {
        QStringList names{option.name};
        if (option.short_name != nullptr) names.prepend(option.short_name);
        parser.addOption(
            QCommandLineOption(names, option.help, option.value_name, option.default_value));
    }
    parser.addPositionalArgument(
        "ENTRY=FILE",
        "Store the bytes of FILE as the entry ENTRY; such entries stay out of the install list "
        "(use them for \"updateversion.txt\", \"updateauth.txt\" and the like).",
        "[ENTRY=FILE...]");

    // Unknown options or missing values are bad usage, reported with the parser's own message.
    if (!parser.parse(arguments)) return bad_usage(parser.errorText());
    // Checked before any option is applied, so --help prints the text and returns -1 without
    // reading a file.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return -1;
    }
    for (const option_entry& option : option_table) {
        // Options are looked up by long name. The first apply that returns text ends parsing with
        // status 2.
        const QString error = option.apply(opts, option.name, parser.values(option.name));
        if (!error.isEmpty()) return bad_usage(error);
    }
    // Files are read last, so every usage error is reported before any file is opened.
    return read_entries(parser.positionalArguments(), opts);
}

bool add_install_list(options& opts, std::string& error) {
    for (const auto* named : {&opts.permissions, &opts.products}) {
        for (const auto& [entry, value] : *named) {
            // Each keyed entry must be a folder file, and --install-to must be set. For example,
            // --permission updateversion.txt='*' for a positional entry fails here.
            if (opts.install_to.empty() ||
                std::find(opts.listed.begin(), opts.listed.end(), entry) == opts.listed.end()) {
                error = entry + " is not a listed file of --folder with --install-to";
                return false;
            }
        }
    }
    if (opts.install_to.empty()) return true;
    std::string list;
    for (const auto& name : opts.listed) {
        // Every listed name was pushed into entries by add_folder, so the search always finds one.
        // With equal names it finds the first; names_are_unique refuses such packages afterwards.
        const auto entry = std::find_if(opts.entries.begin(), opts.entries.end(),
                                        [&](const package_entry& e) { return e.name == name; });
        // operator[] yields an empty field for entries without a permission or products, and
        // install_list_line leaves such fields off the line. Install_to "/belvekem" with entry
        // "sub/x" gives the destination "/belvekem/sub/x".
        list += install_list_line(name, opts.install_to + "/" + name, md5_hex(entry->data),
                                  opts.permissions[name], opts.products[name], error);
        if (!error.empty()) return false;
    }
    // Appended before the uniqueness check, so a user entry already named filelist.txt makes
    // names_are_unique fail.
    opts.entries.push_back({"filelist.txt", list});
    return true;
}

// Compares every pair, so the first duplicate in package order is the one reported.
bool names_are_unique(const std::vector<package_entry>& entries, std::string& error) {
    for (auto a = entries.begin(); a != entries.end(); ++a) {
        for (auto b = a + 1; b != entries.end(); ++b) {
            if (a->name == b->name) {
                error = "entry " + a->name + " given twice";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Exit status is 0 when the package was written or after --help, 1 on an error, and 2 on bad
// usage.
int main(int argc, char** argv) {
    // The usage line names the tool, not the path it was started from.
    std::vector<char*> args(argv, argv + argc);
    char tool_name[] = "zanter-package";
    args[0] = tool_name;
    QCoreApplication app(argc, args.data());
    options opts;
    // The argument list starts with the replaced name, which QCommandLineParser takes as the
    // program name.
    const int parsed = parse_arguments(QCoreApplication::arguments(), opts);
    // -1 (help shown) becomes exit 0; a positive status is returned as it is.
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    std::string error;
    // The order matters: filelist.txt must exist before the uniqueness check and the write. The
    // error of the first failing step is printed.
    if (!add_install_list(opts, error) || !names_are_unique(opts.entries, error) ||
        !write_package(opts.output, opts.entries, package_key(), error))
        return cannot(error);
    return 0;
}
