// zanter-package: builds a firmware package from files, optionally with the
// install list, so that a demo or test package comes from one command.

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

constexpr char usage[] = R"(Usage: zanter-package [OPTION]... [ENTRY=FILE]...
Builds a firmware package: every file becomes one named entry, and the whole
package is scrambled with the program's package key (the stored setting
"package_key", or its built-in default; the key is never printed).

  ENTRY=FILE               store the bytes of FILE as the entry ENTRY; such
                           entries stay out of the install list (use them for
                           "updateversion.txt", "updateauth.txt" and the like)
  --folder DIR             store every regular file under DIR, in name order,
                           as the entry named by its path relative to DIR
                           ('/' between folders)
  --install-to PATH        also store the install list "filelist.txt" with one
                           line per file of --folder: ENTRY,PATH/ENTRY,MD5
  --permission ENTRY=TEXT  fourth field of ENTRY's install list line: "*" to
                           make the file executable and run it, or a chmod
                           mode such as 644
  --products ENTRY=LIST    fifth field of ENTRY's line: product tags separated
                           by ';', or '-' and the tags to leave out; needs
                           --permission for the same ENTRY
  -o, --output PATH        the package to write (default: data.dat)
  -h, --help               show this text and exit

Example, a demo package from a folder in one command:
  zanter-package --folder demo/firmware --install-to /belvekem \
      --permission belvekem='*' updateversion.txt=demo/updateversion.txt
Exit status: 0 when the package was written, 1 on an error, 2 on bad usage.
)";

struct options {
    std::vector<package_entry> entries;
    std::vector<std::string> listed;  // entries of --folder, in order
    std::string install_to;
    std::map<std::string, std::string> permissions;
    std::map<std::string, std::string> products;
    std::string output = package_file_name;
};

bool split_pair(const std::string& text, std::string& left, std::string& right) {
    const auto at = text.find('=');
    if (at == std::string::npos || at == 0) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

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

bool add_folder(const std::string& folder, options& opts, std::string& error) {
    const QDir root(QDir(QString::fromStdString(folder)).absolutePath());
    if (!root.exists()) {
        error = "no folder " + folder;
        return false;
    }
    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    for (const QString& path : files) {
        package_entry entry{root.relativeFilePath(path).toStdString(), {}};
        if (!read_whole_file(path, entry.data, error)) return false;
        opts.listed.push_back(entry.name);
        opts.entries.push_back(std::move(entry));
    }
    return true;
}

// 0 when parsed, else the exit status.
int parse_arguments(int argc, char** argv, options& opts) {
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        std::string left;
        std::string right;
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return -1;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            opts.output = argv[++i];
        } else if (arg == "--folder" && has_value) {
            folders.push_back(argv[++i]);
        } else if (arg == "--install-to" && has_value) {
            opts.install_to = argv[++i];
        } else if (arg == "--permission" && has_value && split_pair(argv[i + 1], left, right)) {
            opts.permissions[left] = right;
            ++i;
        } else if (arg == "--products" && has_value && split_pair(argv[i + 1], left, right)) {
            opts.products[left] = right;
            ++i;
        } else if (arg.rfind("-", 0) != 0 && split_pair(arg, left, right)) {
            package_entry entry{left, {}};
            std::string error;
            if (!read_whole_file(QString::fromStdString(right), entry.data, error)) {
                std::fprintf(stderr, "zanter-package: %s\n", error.c_str());
                return 1;
            }
            opts.entries.push_back(std::move(entry));
        } else {
            std::fprintf(stderr, "zanter-package: bad argument \"%s\"\n%s", arg.c_str(), usage);
            return 2;
        }
    }
    for (const auto& folder : folders) {
        std::string error;
        if (!add_folder(folder, opts, error)) {
            std::fprintf(stderr, "zanter-package: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

bool add_install_list(options& opts, std::string& error) {
    for (const auto* named : {&opts.permissions, &opts.products}) {
        for (const auto& [entry, value] : *named) {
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
        const auto entry = std::find_if(opts.entries.begin(), opts.entries.end(),
                                        [&](const package_entry& e) { return e.name == name; });
        list += install_list_line(name, opts.install_to + "/" + name, md5_hex(entry->data),
                                  opts.permissions[name], opts.products[name], error);
        if (!error.empty()) return false;
    }
    opts.entries.push_back({"filelist.txt", list});
    return true;
}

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

int main(int argc, char** argv) {
    options opts;
    const int parsed = parse_arguments(argc, argv, opts);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    std::string error;
    if (!add_install_list(opts, error) || !names_are_unique(opts.entries, error) ||
        !write_package(opts.output, opts.entries, package_key(), error)) {
        std::fprintf(stderr, "zanter-package: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
