// Whole update runs on the fake clock through the branches of a run that
// the other run tests leave out: the endings after the speed search and after
// the terminal-mode fallbacks, the user's exit at each point where the run
// looks for it, the checks that let a run go on, the parsing of odd replies,
// the status texts on the way, and a file the controller cannot store.

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "update_run_fixture.h"

namespace update_run {
namespace {

using Shown = std::pair<TColor, std::string>;

enum class Link { Serial, Lan };

// What an ending leaves: the window's buttons, the window, the exit flag.
struct EndState {
    bool buttons_enabled;
    bool window_open;
    bool exit_allowed;
};
constexpr EndState failure{true, true, false};
constexpr EndState completion{true, false, true};
constexpr EndState backup{true, false, true};
constexpr EndState quit{false, false, true};
// A failure after the user confirmed the exit: the window has already gone.
constexpr EndState failure_after_exit{true, false, true};

class BranchRunTest;

struct BranchCase {
    const char* name;
    std::string installed = "2.14.14";
    Link link = Link::Lan;
    int speed_index = 7;
    bool firmware = true;
    // Ticks the comets item, with a local "comet.dat".
    bool comets = false;
    demo_package::layout package{};
    // The stand-in's options before it is switched on.
    void (*options)(sim::ControllerOptions&) = nullptr;
    // Hooks and changes once the box and the window are there.
    void (*arrange)(BranchRunTest&) = nullptr;
    std::vector<MessageAnswer> answers{};
    EndState end = failure;
    // Every box the run showed; nothing: not looked at.
    std::optional<std::vector<std::string>> boxes{};
    // Texts shown in this order, others between them.
    std::vector<Shown> seen{};
    Shown last{};
    // Commands received exactly this many times.
    std::vector<std::pair<std::string, int>> commands{};
    // Further checks of the case.
    void (*check)(BranchRunTest&) = nullptr;
};

// A case is named in a failure's report by its name.
void PrintTo(const BranchCase& c, std::ostream* os) {
    *os << c.name;
}

class BranchRunTest : public UpdateRunTest, public ::testing::WithParamInterface<BranchCase> {
  public:
    // What the cases' own steps reach.
    using UpdateRunTest::box;
    using UpdateRunTest::clock;
    using UpdateRunTest::file;
    using UpdateRunTest::form;
    using UpdateRunTest::network;
    using UpdateRunTest::old_program;
    using UpdateRunTest::serial;
    using UpdateRunTest::uploaded;

    // The user asks to exit and confirms, from a hook.
    void confirm_exit() {
        form->Button6Click();
        close_query->Button1Click();
    }
    bool showing(const std::string& text) const {
        return !status->shown.empty() && status->shown.back().second == text;
    }
    void on_pump(std::function<void()> hook) { hooks.push_back(clock.add_pump_hook(hook)); }
    void on_time(std::function<void()> hook) { hooks.push_back(clock.add_time_hook(hook)); }

    std::vector<int> hooks;
    int attempts = 0;
};

bool seen_in_order(const std::vector<Shown>& shown, const std::vector<Shown>& wanted) {
    auto at = shown.begin();
    for (const Shown& w : wanted) {
        at = std::find(at, shown.end(), w);
        if (at == shown.end()) return false;
        ++at;
    }
    return true;
}

std::string describe(const std::vector<Shown>& shown) {
    std::string text;
    for (const auto& [color, t] : shown) text += std::to_string(color) + " \"" + t + "\"\n";
    return text;
}

TEST_P(BranchRunTest, Runs) {
    const BranchCase& c = GetParam();
    write_package(c.package);
    sim::ControllerOptions options;
    if (c.options != nullptr) c.options(options);
    start_box(c.installed, options);
    start_window();
    if (c.link == Link::Lan)
        choose_lan();
    else
        choose_serial(c.speed_index);
    tick(c.firmware, false, c.comets);
    if (c.comets) {
        ASSERT_TRUE(write_local("comet.dat", "comet catalogue"));
    }
    if (c.arrange != nullptr) c.arrange(*this);
    for (MessageAnswer a : c.answers) dialogs.answer(a);
    update_now();
    for (int hook : hooks) clock.remove_hook(hook);

    if (c.boxes) expect_boxes(*c.boxes);
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), c.last);
    EXPECT_TRUE(seen_in_order(status->shown, c.seen)) << describe(status->shown);
    EXPECT_EQ(form->Button1->isEnabled(), c.end.buttons_enabled);
    EXPECT_EQ(form->Button4->isEnabled(), c.end.buttons_enabled);
    EXPECT_EQ(form->isVisible(), c.end.window_open);
    EXPECT_EQ(exit_allowed, c.end.exit_allowed);
    for (const auto& [command, times] : c.commands) EXPECT_EQ(count(command), times) << command;
    if (c.comets && c.last == accomplished) {
        EXPECT_EQ(file("/comet.dat"), "comet catalogue");
    }
    if (c.check != nullptr) c.check(*this);
}

const std::string cannot_use =
    "This firmware version cannot be used to update this mount.\nPlease use another version.";
const std::string no_lan_update =
    "The installed firmware version does not support upgrade via LAN connection. Retry with the "
    "RS232 connection.";
const std::string download_error = "Fatal error: unable to download. Please retry.";
const Shown starting{black, "Starting update\n"};
const Shown connecting{black, "Connecting...\n"};
const Shown lan_ok{black, "Communication OK\n"};
const Shown checking{black, "Checking files"};
const Shown rebooting{black, "Update completed. Rebooting...\n"};
const Shown cannot_reopen{red, "Fatal error: cannot re-open COM port\n"};

void shell_never_answers(sim::ControllerOptions& o) {
    o.faults.shell_never_answers = true;
}

bool typed(BranchRunTest& t, const std::string& line) {
    const std::vector<std::string> lines = t.box->transcript().lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Another program takes the serial port right after a probe that when()
// picks: the probe is answered, the next open fails.
void take_port_after_probe(BranchRunTest& t,
                           std::function<bool(const platform::testing::FakeSerialLine&)> when) {
    auto& line = t.serial.line(device);
    line.on_byte = [forward = line.on_byte, when](platform::testing::FakeSerialLine& l,
                                                  std::uint8_t byte) {
        forward(l, byte);
        if (byte == 0x06 && when(l)) l.held_elsewhere = true;
    };
}

// A run that lets the data item through: its checks did not stop it.
BranchCase goes_on(const char* name, std::string installed, std::vector<Shown> seen) {
    BranchCase c{.name = name, .installed = std::move(installed), .firmware = false};
    c.comets = true;
    c.answers = {MessageAnswer::Ok};
    c.end = completion;
    c.boxes = std::vector<std::string>{completion_text};
    c.seen = std::move(seen);
    c.last = accomplished;
    return c;
}

std::vector<BranchCase> cases() {
    std::vector<BranchCase> all;

    // -- Connection --------------------------------------------------------
    all.push_back({.name = "SerialPortTakenAfterTheSpeedSearch",
                   .link = Link::Serial,
                   // Another program takes the port once the search has found the
                   // controller at the new speed.
                   .arrange =
                       [](BranchRunTest& t) {
                           take_port_after_probe(t, [](const platform::testing::FakeSerialLine& l) {
                               return l.bps == 115200;
                           });
                       },
                   .boxes = std::vector<std::string>{},
                   .seen = {starting, connecting},
                   .last = cannot_reopen,
                   .commands = {{"#:SB0#", 1}, {"!#", 0}},
                   .check =
                       [](BranchRunTest& t) {
                           // The controller stays at the wanted speed.
                           EXPECT_EQ(t.box->controller().serial_bps(), 115200u);
                       }});
    all.push_back(
        {.name = "SpeedSwitchRefusedGoesOnAtTheFoundSpeed",
         .link = Link::Serial,
         .options = [](sim::ControllerOptions& o) { o.faults.refuse_speed_switch = true; },
         .answers = {MessageAnswer::Ok},
         .end = completion,
         .boxes = std::vector<std::string>{completion_text},
         // "Connecting...\n" keeps the search's red.
         .seen = {starting,
                  {red, "Error: cannot switch speed\n"},
                  {red, "Connecting...\n"},
                  {black, "Communication OK at 9600 bps\n"}},
         .last = accomplished});
    all.push_back({.name = "ExitConfirmedWhileConnectingOverTheLan",
                   .arrange =
                       [](BranchRunTest& t) {
                           t.form->Edit1->setText("10.0.9.2");
                           t.network.listen(
                               "10.0.9.2", controller_tcp_port,
                               [&t](const std::shared_ptr<platform::testing::FakePeerEnd>&) {
                                   ++t.attempts;
                                   return false;
                               });
                           t.on_pump([&t] {
                               if (!exit_allowed && t.attempts == 1) t.confirm_exit();
                           });
                       },
                   .end = quit,
                   .boxes = std::vector<std::string>{},
                   .seen = {starting},
                   .last = connecting,
                   .check = [](BranchRunTest& t) { EXPECT_EQ(t.attempts, 1); }});
    all.push_back({.name = "ExitConfirmedRightAfterTheLinkOpens",
                   .arrange =
                       [](BranchRunTest& t) {
                           t.on_pump([&t] {
                               if (!exit_allowed && t.showing("Connecting...\n")) t.confirm_exit();
                           });
                       },
                   .end = quit,
                   .boxes = std::vector<std::string>{},
                   .seen = {starting},
                   .last = connecting,
                   .check =
                       [](BranchRunTest& t) {
                           // Connected, and left before anything was asked.
                           EXPECT_TRUE(t.box->transcript().commands().empty());
                           const auto events = t.box->transcript().of_kind(Kind::Event);
                           EXPECT_NE(std::find(events.begin(), events.end(), "connected"),
                                     events.end());
                       }});
    all.push_back({.name = "ExitConfirmedDuringAnUpload",
                   .arrange =
                       [](BranchRunTest& t) {
                           t.on_pump([&t] {
                               const auto commands = t.box->transcript().commands();
                               const bool streaming =
                                   !commands.empty() && commands.back().rfind(":DOWNNEF", 0) == 0;
                               if (!exit_allowed && streaming) t.confirm_exit();
                           });
                       },
                   .end = failure_after_exit,
                   .boxes = std::vector<std::string>{},
                   .seen = {{blue, "updating firmware..."}},
                   .last = {red, download_error},
                   // No block upload follows the stopped stream; nothing is installed.
                   .commands = {{"#:DOWNLOAD#", 0},
                                {"#:system0mv -f /belvekem/belvekem.new /belvekem/belvekem#", 0},
                                {"#:reboot#", 0}}});

    // -- Terminal-mode fallbacks ------------------------------------------------
    all.push_back({.name = "FirstFallbackDoesNotFindTheControllerAgain",
                   .link = Link::Serial,
                   .speed_index = 3,
                   .options =
                       [](sim::ControllerOptions& o) {
                           shell_never_answers(o);
                           o.faults.no_return_after_reboot = true;
                       },
                   // The restarted controller program never comes up.
                   .arrange =
                       [](BranchRunTest& t) {
                           t.on_time([&t] {
                               if (t.box->controller().phase() != sim::Controller::Phase::Halted &&
                                   typed(t, "init 3"))
                                   t.box->controller().reboot();
                           });
                       },
                   .boxes = std::vector<std::string>{},
                   .last = {red, "Fatal error: controller not found\n"},
                   .commands = {{"#:TERMINAL#", 1}, {"#:reboot#", 0}},
                   .check = [](BranchRunTest& t) { EXPECT_TRUE(typed(t, "init 3")); }});
    all.push_back({.name = "FirstFallbackCannotReopenThePort",
                   .link = Link::Serial,
                   .speed_index = 3,
                   .options = shell_never_answers,
                   // Another program takes the port once the search after the
                   // restart has found the controller.
                   .arrange =
                       [](BranchRunTest& t) {
                           take_port_after_probe(t, [&t](const platform::testing::FakeSerialLine&) {
                               return typed(t, "init 3");
                           });
                       },
                   .boxes = std::vector<std::string>{},
                   .last = cannot_reopen,
                   .commands = {{"#:TERMINAL#", 1}, {"#:reboot#", 0}}});
    all.push_back(
        {.name = "SecondFallbackOnItsOwn",
         .link = Link::Serial,
         // The shell moves the program but never answers its chmod.
         .options =
             [](sim::ControllerOptions& o) {
                 o.faults.silent_commands = {"system0chmod a+wx /belvekem/belvekem"};
             },
         .answers = {MessageAnswer::Ok},
         .end = completion,
         .boxes = std::vector<std::string>{completion_text},
         .seen = {{black, "Communication OK at 115200 bps\n"}, rebooting},
         .last = accomplished,
         .commands = {{"#:TERMINAL#", 1},
                      {"#:system0mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5#", 1},
                      {"#:system0chmod a+wx /belvekem/belvekem#", 2},
                      {"#:system0/root/installssh#", 0},
                      {"#:reboot#", 0}},
         .check =
             [](BranchRunTest& t) {
                 const std::vector<std::string> lines = {
                     "root", "chmod a+wx /belvekem/belvekem",
                     "touch -t 200001010000.00 /belvekem/belvekem", "reboot"};
                 EXPECT_EQ(t.box->transcript().lines(), lines);
                 EXPECT_EQ(t.file("/belvekem/belvekem"), new_program);
             }});

    // -- Checks that let the run go on -------------------------------------------
    {
        BranchCase c = goes_on("FirmwareNotTickedIncompatiblePackage", "2.14.14",
                               {{green, "Software version 2.14.14 running. Starting update."}});
        c.package.compatibility = "OTHER#2.9.9|\r\n";
        all.push_back(c);
    }
    {
        BranchCase c = goes_on("FirmwareNotTickedRefusedDowngrade", "2.16.0",
                               {{red, "Software version 2.16.0 running."},
                                {green, "Starting update."},
                                {blue, "updating comets..."}});
        c.commands = {{"#:DOWNASK2.15.0#", 1}};
        all.push_back(c);
    }
    all.push_back({.name = "Lan160Refused",
                   .installed = "1.6.0",
                   .answers = {MessageAnswer::Ok},
                   .boxes = std::vector<std::string>{no_lan_update},
                   .seen = {starting, connecting},
                   .last = lan_ok,
                   .commands = {{"#:GVP#", 0}}});
    all.push_back(goes_on("Lan161Passes", "1.6.1",
                          {starting,
                           connecting,
                           lan_ok,
                           {green, "Software version 1.6.1 running. Starting update."},
                           checking}));
    all.push_back(goes_on("Lan220Passes", "2.2.0",
                          {starting,
                           connecting,
                           lan_ok,
                           {green, "Software version 2.2.0 running. Starting update."},
                           checking}));
    all.push_back(goes_on("Lan300Passes", "3.0.0",
                          {starting,
                           connecting,
                           lan_ok,
                           {red, "Software version 3.0.0 running."},
                           {green, "Starting update."},
                           checking}));

    // -- Odd replies -------------------------------------------------------------
    {
        // The version comes as a blank, "2.14.", a blank, "14" and '#'.
        BranchCase c{.name = "VersionWithBlanks", .installed = " 2.14. 14"};
        c.answers = {MessageAnswer::Ok};
        c.end = completion;
        c.boxes = std::vector<std::string>{completion_text};
        c.seen = {{green, "Software version 2.14.14 running. Starting update."}};
        c.last = accomplished;
        // 2.14.14: the product queries are asked and the files stream.
        c.commands = {{"#:GVZ#", 1}, {"#:DOWNASK2.15.0#", 1}};
        c.check = [](BranchRunTest& t) {
            EXPECT_TRUE(t.uploaded("/belvekem/belvekem.new", "DOWNNEF"));
        };
        all.push_back(c);
    }
    {
        // The name's leading '#' ends the reply read: no product of the table matches.
        BranchCase c{.name = "ProductNameWithALeadingHash"};
        c.options = [](sim::ControllerOptions& o) { o.product_name = "#KX1"; };
        c.answers = {MessageAnswer::Ok};
        c.boxes = std::vector<std::string>{cannot_use};
        c.last = lan_ok;
        all.push_back(c);
    }
    {
        // The rest of that reply does not disturb the run that goes on.
        BranchCase c = goes_on("ProductNameWithALeadingHashWithoutFirmware", "2.14.14",
                               {{green, "Software version 2.14.14 running. Starting update."},
                                checking,
                                {blue, "updating comets..."}});
        c.options = [](sim::ControllerOptions& o) { o.product_name = "#KX1"; };
        all.push_back(c);
    }

    // -- After the reboot --------------------------------------------------------
    all.push_back(
        {.name = "SerialWaitNeverAnswered",
         .link = Link::Serial,
         .options = [](sim::ControllerOptions& o) { o.faults.no_return_after_reboot = true; },
         .boxes = std::vector<std::string>{},
         .seen = {rebooting, {black, "Waiting...\n"}},
         .last = {red, not_back_after_reboot_text},
         .check =
             [](BranchRunTest& t) {
                 // 300 silent polls of 5000 ms and up to one 2000 ms port
                 // time-out each, after a run of less than a minute.
                 EXPECT_GE(t.clock.total_advanced_ms(), 300u * 5000u);
                 EXPECT_LE(t.clock.total_advanced_ms(), 300u * 7000u + 60000u);
                 EXPECT_FALSE(t.serial.line(device).held);
             }});
    all.push_back(
        {.name = "LanWaitAnsweredByTheBackupProgram",
         .options = [](sim::ControllerOptions& o) { o.faults.return_into_backup = true; },
         .answers = {MessageAnswer::Ok, MessageAnswer::Ok},
         .end = backup,
         .seen = {rebooting},
         .last = {red, "Transfer unsuccessful, running the backup software. Please retry.\n"},
         .commands = {{"#:argv0#", 2}}});

    // -- A file the controller cannot store ----------------------------------------
    for (const Link link : {Link::Lan, Link::Serial}) {
        BranchCase c{
            .name = link == Link::Lan ? "NoFolderForAFileOverTheLan" : "NoFolderForAFileOverSerial",
            .link = link};
        // A box without root's home cannot take the installation script.
        c.arrange = [](BranchRunTest& t) {
            ASSERT_TRUE(QDir(QString::fromStdString(t.box->root() + "/root")).removeRecursively());
        };
        c.boxes = std::vector<std::string>{};
        c.seen = {{blue, "updating firmware..."}, {red, "Transfer aborted by remote system\n"}};
        c.last = {red, download_error};
        c.commands = {{"#:system0mv -f /belvekem/belvekem.new /belvekem/belvekem#", 0},
                      {"#:reboot#", 0}};
        c.check = [](BranchRunTest& t) {
            EXPECT_TRUE(t.uploaded("/belvekem/belvekem.new"));
            EXPECT_FALSE(t.box->files().exists("/root"));
            EXPECT_EQ(t.file("/belvekem/belvekem"), t.old_program);
        };
        all.push_back(c);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Branches, BranchRunTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace update_run
