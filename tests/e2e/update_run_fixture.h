#pragma once
// The fixture of the whole update runs: the real main window and its exit
// confirmation, the controller stand-in on the platform fakes, virtual time,
// scripted message boxes, and the status texts and progress the run shows.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo_package.h"
#include "link/Comutil.h"
#include "link/block_request_upload.h"
#include "link/filepacker_reader.h"
#include "platform/settings.h"
#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "sim/testing/fake_controller.h"
#include "tools/package_writer.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"
#include "update/normal_update.h"
#include "update/run_endings.h"
#include "work_folder_test.h"

namespace update_run {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::testing::FakeClock;
using platform::testing::FakeNetwork;
using platform::testing::FakeSerialSystem;
using platform::testing::ScriptedDialogs;
using sim::Channel;
using Kind = sim::TranscriptEntry::Kind;
using demo_package::kept_config;
using demo_package::new_program;
using demo_package::new_program_md5;

constexpr TColor black = 0x000000;
constexpr TColor green = 0x008000;
constexpr TColor red = 0x0000FF;
constexpr TColor blue = 0xFF0000;

const std::string address = "10.0.9.1";
const std::string device = "ttyS0";

const std::string completion_text =
    "The update has been completed.\nYou can begin to use your updated mount.";
const std::pair<TColor, std::string> accomplished{green, "Transfer successfully accomplished.\n"};

// Every text shown on the status line with the colour it was shown in; each
// text also reaches the window, as in a real run.
class RecordingStatus final : public TextReceiver {
  public:
    explicit RecordingStatus(TextReceiver& window) : window_(window) {}
    void SetColor(TColor color) override {
        color_ = color;
        window_.SetColor(color);
    }
    void SetText(std::string text) override {
        shown.emplace_back(color_, text);
        window_.SetText(text);
    }
    void Clear() override {
        color_ = black;
        window_.Clear();
    }
    bool saw(TColor color, const std::string& text) const {
        return std::find(shown.begin(), shown.end(), std::make_pair(color, text)) != shown.end();
    }
    std::vector<std::pair<TColor, std::string>> shown;

  private:
    TextReceiver& window_;
    TColor color_ = black;
};

// The progress of the run, passed on to the window's bar.
class RecordingProgress final : public ProgressUpdate {
  public:
    explicit RecordingProgress(ProgressUpdate& window) : window_(window) {}
    void Update(double fraction, double done, double all) override {
        fractions.push_back(fraction);
        window_.Update(fraction, done, all);
    }
    std::string ProgressText(double fraction, double done, double all) override {
        return window_.ProgressText(fraction, done, all);
    }
    std::vector<double> fractions;

  private:
    ProgressUpdate& window_;
};

class UpdateRunTest : public WorkFolderTest {
  protected:
    void TearDown() override {
        status_receiver = window_status;
        progress_gauge = window_progress;
        close_link();
        CloseQueryForm = nullptr;
        close_query.reset();
        form.reset();
        box.reset();
        WorkFolderTest::TearDown();
    }

    void write_package(const demo_package::layout& layout = {}) { demo_package::write(layout); }

    // The stand-in with an installed main program, switched on.
    void start_box(const std::string& installed = "2.14.14", sim::ControllerOptions options = {}) {
        options.reboot_silence_ms = 3000;
        box = std::make_unique<sim::FakeController>(
            std::move(options), sim::FakeWiring{&serial, device, &network, address});
        box->install_main_program(installed);
        box->files().write("/etc/same.cfg", kept_config);
        box->power_on();
        old_program = *box->files().read("/belvekem/belvekem");
    }

    // The windows as the program makes them, with the run's sinks recorded.
    void start_window() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        close_query = std::make_unique<TCloseQueryForm>(form.get());
        CloseQueryForm = close_query.get();
        form->show();
        status = std::make_unique<RecordingStatus>(*window_status);
        progress = std::make_unique<RecordingProgress>(*window_progress);
        status_receiver = status.get();
        progress_gauge = progress.get();
    }

    void choose_lan() {
        form->RadioButton2->setChecked(true);
        form->RadioButton1Click();
        form->Edit1->setText(QString::fromStdString(address));
    }

    void choose_serial(int speed_index = 7) {
        form->RadioButton1->setChecked(true);
        form->RadioButton1Click();
        form->ComboBox1->setCurrentIndex(form->ComboBox1->findText(QString::fromStdString(device)));
        form->ComboBox2->setCurrentIndex(speed_index);
    }

    // Ticks the items: firmware, then asteroids, comets, satellites, UTC.
    void tick(bool firmware, bool asteroids = false, bool comets = false, bool satellites = false,
              bool utc = false) {
        form->CheckBox1->setChecked(firmware);
        form->CheckBox3->setChecked(asteroids);
        form->CheckBox2->setChecked(comets);
        form->CheckBox4->setChecked(satellites);
        form->CheckBox5->setChecked(utc);
    }

    void update_now() {
        form->PageControl1->setCurrentIndex(4);
        form->Button1->click();
    }

    std::vector<std::string> uploads() const {
        std::vector<std::string> paths;
        for (const auto& entry : box->transcript().entries()) {
            if (entry.kind == Kind::Upload) paths.push_back(entry.bytes);
        }
        return paths;
    }
    // A whole file arrived at path: "DOWNNEF path ..." or "DOWNLOAD path ...".
    bool uploaded(const std::string& path, const std::string& protocol = "") const {
        for (const std::string& u : uploads()) {
            const std::size_t at = u.find(' ');
            if (u.compare(at + 1, path.size() + 1, path + " ") == 0 &&
                u.find("abandoned") == std::string::npos &&
                (protocol.empty() || u.compare(0, at, protocol) == 0)) {
                return true;
            }
        }
        return false;
    }
    int count(const std::string& command) const { return box->transcript().count(command); }
    std::string file(const std::string& path) const {
        return box->files().read(path).value_or("<missing>");
    }
    bool buttons_enabled() const {
        return form->Button1->isEnabled() && form->Button4->isEnabled();
    }
    void expect_boxes(const std::vector<std::string>& texts) const {
        std::vector<std::string> shown;
        for (const auto& b : dialogs.boxes()) shown.push_back(b.text);
        EXPECT_EQ(shown, texts);
    }
    // A file in the working folder, where the run looks for the data files.
    static bool write_local(const char* name, const std::string& bytes) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) &&
               f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
    }
    // At the first pump after_ms or more after the controller was told to
    // reboot, the user asks to exit and confirms, and exit_confirmed_at notes
    // when; gives the hook to remove.
    int confirm_exit_after_reboot(std::uint32_t after_ms) {
        return clock.add_pump_hook([this, after_ms] {
            if (exit_allowed) return;
            if (!reboot_seen_at && count("#:reboot#") > 0) reboot_seen_at = clock.tick_count();
            if (reboot_seen_at && clock.tick_count() - *reboot_seen_at >= after_ms) {
                exit_confirmed_at = clock.tick_count();
                form->Button6Click();
                close_query->Button1Click();
            }
        });
    }

    FakeClock clock;
    FakeSerialSystem serial;
    FakeNetwork network;
    ScriptedDialogs dialogs;
    std::unique_ptr<sim::FakeController> box;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TCloseQueryForm> close_query;
    TextReceiver* const window_status = status_receiver;
    ProgressUpdate* const window_progress = progress_gauge;
    std::unique_ptr<RecordingStatus> status;
    std::unique_ptr<RecordingProgress> progress;
    std::string old_program;
    std::optional<std::uint32_t> reboot_seen_at;
    std::optional<std::uint32_t> exit_confirmed_at;
};

}  // namespace update_run
