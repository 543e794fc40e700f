// A whole LAN update through "Update Now" of the real main window (offscreen)
// against controlbox-sim: its wall time and the CPU time this program used
// meanwhile. Most of a run is waiting (the answer that "!#" never gets, each
// reply, the 20 s after the reboot), so the CPU time should be a small share.
// Run by hand: build/bench/lan_update_run

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>

#include "link/filepacker_reader.h"
#include "platform/dialogs.h"
#include "sim/testing/sim_process.h"
#include "tools/package_writer.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

namespace {

// Every box is answered at once; the completion box is the only one expected.
class AnsweringDialogs final : public platform::Dialogs {
  public:
    // Keeps the text of the latest box for the printout and answers Ok to every box.
    platform::MessageAnswer message_box(const std::string& text, const std::string&,
                                        platform::MessageButtons) override {
        last_box = text;
        return platform::MessageAnswer::Ok;
    }
    // No file is ever chosen.
    std::optional<std::string> open_file(const platform::OpenFileRequest&) override {
        return std::nullopt;
    }
    std::string last_box;
};

// User plus system CPU time of this process: 1 s and 250 000 µs give 1.25.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool write_file(const QString& path, const std::string& data) {
    // The parent folders are created first, so that a path such as box/belvekem/belvekem can be
    // written into a fresh tree.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) &&
           file.write(data.data(), static_cast<qint64>(data.size())) ==
               static_cast<qint64>(data.size());
}

// Version 2.15.0 with a new controller program of 200 KiB, its md5 file and
// an installation script.
bool write_demo_package() {
    const std::string program = "version 2.15.0\n" + std::string(200 * 1024, 'p');
    // The line format of md5sum: the hash, two spaces and the file name.
    const std::string program_md5 = md5_hex(program) + "  belvekem\n";
    const std::string script = "#!/bin/sh\necho installed\n";
    std::string error;
    // Each entry gives a packed file's name, its path on the box and the md5 of the bytes packed
    // under that name below.
    const std::string list =
        install_list_line("belvekem.new", "/belvekem/belvekem.new", md5_hex(program), "", "",
                          error) +
        install_list_line("belvekem.md5.new", "/belvekem/belvekem.md5.new", md5_hex(program_md5),
                          "", "", error) +
        install_list_line("installssh", "/root/installssh", md5_hex(script), "755", "", error);
    return write_package(package_file_name,
                         {{"updateversion.txt", "2.15.0\r\n"},
                          {"updateauth.txt", "KX1#2.9.9|\r\n"},
                          {"filelist.txt", list},
                          {"belvekem.new", program},
                          {"belvekem.md5.new", program_md5},
                          {"installssh", script}},
                         package_key(), error);
}

}  // namespace

int main(int argc, char** argv) {
    // Runs without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    // Settings go into the temporary folder: the environment variable is set before the
    // application object is built, and the QSettings path after, so that the run neither reads nor
    // changes the user's own settings.
    qputenv("XDG_CONFIG_HOME", folder.filePath("settings").toLocal8Bit());
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath("settings"));
    // The package is written into the temporary folder, which is the current folder from here on.
    QDir::setCurrent(folder.path());
    if (!write_demo_package()) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }
    const QString root = folder.filePath("box");
    // The box starts with the older program and its matching md5 file; /root/.keep makes the /root
    // folder of the script's destination exist.
    const std::string old_program = "version 2.14.14\n";
    write_file(root + "/belvekem/belvekem", old_program);
    write_file(root + "/belvekem/belvekem.md5", md5_hex(old_program) + "  belvekem\n");
    write_file(root + "/root/.keep", "");
    sim::SimProcess box({.root = root.toStdString(), .arguments = {"--no-serial"}});
    if (!box.start()) {
        std::fprintf(stderr, "stand-in: %s\n", box.error().c_str());
        return 1;
    }

    AnsweringDialogs dialogs;
    platform::set_dialogs(&dialogs);
    TForm1 form;
    // The window code reaches the main window and the close query through these globals. They are
    // reset to nullptr before the locals they point to are destroyed.
    Form1 = &form;
    TCloseQueryForm close_query(&form);
    CloseQueryForm = &close_query;
    form.show();
    form.RadioButton2->setChecked(true);
    // The click handler is called directly after the button is checked, as a user's click would
    // run it.
    form.RadioButton1Click();
    form.Edit1->setText(QString::fromStdString(box.address()));
    form.CheckBox1->setChecked(true);
    form.PageControl1->setCurrentIndex(4);

    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // The whole update runs inside this call, so the wall time and the CPU time span all of it.
    form.Button1Click();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;

    const std::string ending = form.Label4->text().toStdString();
    CloseQueryForm = nullptr;
    Form1 = nullptr;
    platform::set_dialogs(nullptr);
    std::printf("whole LAN update: wall %.2f s, CPU %.2f s (%.1f%% of the wall time)\n", wall, cpu,
                100.0 * cpu / wall);
    std::printf("  ended with: %s", ending.c_str());
    std::printf("  last box: %s\n", dialogs.last_box.c_str());
    // Exit code 0 only when the status text is the success message with its trailing newline.
    return ending == "Transfer successfully accomplished.\n" ? 0 : 1;
}
