// Whole factory update runs over the controller's low-level channel, through
// "Update Now" of the real main window, against the controller stand-in on
// the platform fakes in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "update_run_fixture.h"

namespace {

using namespace update_run;

const std::string search_failure = "Fatal error: unable to connect\n";
const std::string rebooting = "Update completed. Rebooting...\n";
const std::string finalize_failure = "Fatal error: unable to finalize transfer. Please retry.";

const std::vector<std::string> shell_steps = {
    "mv -f /belvekem/belvekem.new /belvekem/belvekem",
    "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5",
    "chmod a+wx /belvekem/belvekem",
    "mv -f /belvekem/tqemergency.new /belvekem/tqemergency",
    "chmod a+wx /belvekem/tqemergency",
    "mv -f /belvekem/paralleloff.new /belvekem/paralleloff",
    "chmod a+wx /belvekem/paralleloff",
};

std::string shell_command(const std::string& line) {
    return "#:system0" + line + "#";
}

class LowLevelRunTest : public UpdateRunTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateRunTest::SetUp());
        FactoryConfigSettings.low_level_channel = true;
    }

    // The stand-in boots into its low-level program, which listens for a
    // minute (also after each reboot) before the controller program starts.
    void start_low_level_box(sim::ControllerOptions options = {}) {
        if (options.low_level_window_ms == 0) options.low_level_window_ms = 60000;
        start_box("2.14.14", std::move(options));
    }

    // The stand-in with its low-level program listening for a minute, left
    // off until delay_ms from now, when the mount is switched on; gives the
    // hook to remove.
    int box_switched_on_after(std::uint32_t delay_ms) {
        sim::ControllerOptions options;
        options.low_level_window_ms = 60000;
        box = std::make_unique<sim::FakeController>(
            options, sim::FakeWiring{&serial, device, &network, address});
        box->install_main_program("2.14.14");
        const std::uint32_t switch_on_at = clock.tick_count() + delay_ms;
        return clock.add_time_hook([this, switch_on_at] {
            if (clock.tick_count() == switch_on_at) box->power_on();
        });
    }

    // Runs "Update Now" and gives the virtual milliseconds it took.
    std::uint32_t timed_update_now() {
        const std::uint32_t start = clock.tick_count();
        update_now();
        return clock.tick_count() - start;
    }

    void expect_completed() {
        expect_boxes({update_completed_text});
        ASSERT_EQ(dialogs.boxes().size(), 1U);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Update completed");
        ASSERT_FALSE(status->shown.empty());
        EXPECT_EQ(status->shown.back(), accomplished);
        EXPECT_TRUE(exit_allowed);
        EXPECT_FALSE(form->isVisible());
    }

    void expect_failed_with(const std::string& text) {
        ASSERT_FALSE(status->shown.empty());
        EXPECT_EQ(status->shown.back(), std::make_pair(red, text));
        EXPECT_TRUE(buttons_enabled());
        EXPECT_FALSE(exit_allowed);
        EXPECT_TRUE(form->isVisible());
    }

    std::vector<std::string> commands_on(Channel channel) const {
        return box->transcript().commands(channel);
    }
    int count_on(Channel channel, const std::string& command) const {
        const auto all = commands_on(channel);
        return static_cast<int>(std::count(all.begin(), all.end(), command));
    }
    // The position of a command among everything the stand-in received; -1 when absent.
    int position(const std::string& command) const {
        const auto all = box->transcript().commands();
        const auto it = std::find(all.begin(), all.end(), command);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }
    int count_starting(const std::string& prefix) const {
        int n = 0;
        for (const auto& command : box->transcript().commands()) n += command.rfind(prefix, 0) == 0;
        return n;
    }
    int events_on(Channel channel, const std::string& text) const {
        int n = 0;
        for (const auto& e : box->transcript().entries())
            n += e.kind == Kind::Event && e.channel == channel && e.bytes == text;
        return n;
    }
    std::uint32_t reboot_at_ = 0;
    // Notes in reboot_at_ when the box goes down; gives the hook to remove.
    int watch_reboot() {
        reboot_at_ = 0;
        return clock.add_time_hook([this] {
            using Phase = sim::Controller::Phase;
            const Phase phase = box->controller().phase();
            if (reboot_at_ == 0 && (phase == Phase::Rebooting || phase == Phase::Halted))
                reboot_at_ = clock.tick_count();
        });
    }
    // From the reboot on, counts in replacements each new command socket
    // the window is given; gives the hook to remove.
    int count_socket_replacements(int& replacements) {
        replacements = 0;
        last_socket_ = form->ClientSocket1.get();
        return clock.add_time_hook([this, &replacements] {
            if (reboot_at_ != 0 && form->ClientSocket1.get() != last_socket_) ++replacements;
            last_socket_ = form->ClientSocket1.get();
        });
    }
    const platform::ClientSocket* last_socket_ = nullptr;
    bool event(const std::string& text) const {
        for (const auto& e : box->transcript().entries()) {
            if (e.kind == Kind::Event && e.bytes == text) return true;
        }
        return false;
    }
};

// Runs on both link kinds: true RS-232, false LAN.
class BothLinksTest : public LowLevelRunTest, public ::testing::WithParamInterface<bool> {
  protected:
    void choose_link() {
        if (GetParam())
            choose_serial(7);
        else
            choose_lan();
    }
    // The probe after the reboot arrives on the serial line or on 3490.
    Channel probe_channel() const { return GetParam() ? Channel::Serial : Channel::Command; }
};

INSTANTIATE_TEST_SUITE_P(Links, BothLinksTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Rs232" : "Lan"; });

TEST_F(LowLevelRunTest, LanRunSendsTheFirmwareRebootsAndFindsTheController) {
    write_package();
    start_low_level_box();
    start_window();
    choose_lan();
    tick(true, true);
    ASSERT_TRUE(write_local("asteroid.dat", "asteroid catalogue"));
    const platform::ClientSocket* first_socket = form->ClientSocket1.get();
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    // The low-level program on 3493, then the controller program on 3490.
    const auto low_level = commands_on(Channel::LowLevel);
    ASSERT_GE(low_level.size(), 4U);
    EXPECT_EQ(low_level[0], ":[access code]#");
    EXPECT_EQ(low_level[1], ":GVN#");
    EXPECT_EQ(low_level[2], ":system0init 4#");
    EXPECT_EQ(low_level[3], "#:GVZ#");
    EXPECT_EQ(count(":SB0#"), 0);
    EXPECT_EQ(commands_on(Channel::Command), std::vector<std::string>{"#\x06"});
    EXPECT_TRUE(commands_on(Channel::Serial).empty());

    // Only what differs travels, by the command channel; md5 sums by the shell.
    EXPECT_EQ(count_starting(":system0md5sum /etc/same.cfg "), 1);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    EXPECT_EQ(file("/belvekem/belvekem.md5"), new_program_md5);
    EXPECT_EQ(file("/root/installssh"), demo_package::install_script);
    EXPECT_EQ(file("/asteroid.dat"), "asteroid catalogue");
    EXPECT_TRUE(uploads().empty());  // neither block frames nor a stream
    EXPECT_EQ(count(shell_command("chmod 755 /root/installssh")), 1);
    // The seven steps in order, once each, before the data files.
    int last = -1;
    for (const std::string& step : shell_steps) {
        EXPECT_EQ(count(shell_command(step)), 1) << step;
        EXPECT_GT(position(shell_command(step)), last) << step;
        last = position(shell_command(step));
    }
    EXPECT_EQ(count(shell_command("shutdown -r now")), 1);  // the second went nowhere
    EXPECT_EQ(count("#:reboot#"), 0);
    EXPECT_EQ(count(std::string("#:system0") + log_rotation_script + "#"), 0);
    EXPECT_FALSE(event("running /belvekem/belvekem.backup 2.15.0"));
    EXPECT_TRUE(event("running /belvekem/belvekem 2.15.0"));

    const std::vector<std::pair<TColor, std::string>> expected_texts = {
        {black, "Starting update - please switch on the mount\n"},
        {black, "Communication OK"},
        {black, "Checking files"},
        {blue, "updating firmware..."},
        {blue, "updating asteroids..."},
        {black, rebooting},
    };
    for (const auto& text : expected_texts)
        EXPECT_TRUE(status->saw(text.first, text.second)) << text.second;
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_EQ(progress->fractions.back(), 1.0);
    EXPECT_NE(form->ClientSocket1.get(), first_socket);
}

class SpeedBoxTest : public LowLevelRunTest, public ::testing::WithParamInterface<int> {};

// Whatever the speed box holds, ":SB0#" names 115200 bps and both ends use it.
TEST_P(SpeedBoxTest, SerialRunSwitchesTo115200AndComesBackAt9600) {
    write_package();
    start_low_level_box();
    start_window();
    choose_serial(GetParam());
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    EXPECT_EQ(count_on(Channel::Serial, ":SB0#"), 1);
    EXPECT_TRUE(event("listening at 115200 bps"));
    EXPECT_EQ(count(":system0init 4#"), 0);
    EXPECT_EQ(count("#:GVZ#"), 1);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    // The controller program answered at 9600 bps after the reboot.
    EXPECT_GE(count_on(Channel::Serial, "#\x06"), 1);
    EXPECT_TRUE(event("running /belvekem/belvekem 2.15.0"));
}

INSTANTIATE_TEST_SUITE_P(Entries, SpeedBoxTest, ::testing::Values(7, 0, 8, -1));

TEST_F(LowLevelRunTest, RefusedSpeedSwitchKeeps9600Silently) {
    write_package();
    sim::ControllerOptions options;
    options.faults.refuse_speed_switch = true;
    start_low_level_box(options);
    start_window();
    choose_serial(7);
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    EXPECT_EQ(count(":SB0#"), 1);
    EXPECT_FALSE(event("listening at 115200 bps"));
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

TEST_F(LowLevelRunTest, ReopenAtTheNewSpeedFailing) {
    write_package();
    start_low_level_box();
    start_window();
    choose_serial(7);
    tick(true);
    // Another program takes the port while it is closed for the switch.
    platform::testing::FakeSerialLine& line = serial.line(device);
    line.on_byte = [box_side = line.on_byte](platform::testing::FakeSerialLine& l,
                                             std::uint8_t byte) {
        box_side(l, byte);
        if (l.written.ends_with(":SB0#")) l.held_elsewhere = true;
    };
    update_now();

    expect_failed_with("Fatal error: unable to reconnect at new speed\n");
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(count("#:GVZ#"), 0);
    EXPECT_FALSE(serial.line(device).held);
}

TEST_P(BothLinksTest, ExitConfirmedDuringTheSearchClosesTheLinkAndTheWindowQuietly) {
    write_package();
    sim::ControllerOptions options;
    options.faults.silent_low_level = true;
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true);
    const std::uint32_t exit_at = clock.tick_count() + 20000;
    const int hook = clock.add_pump_hook([&] {
        if (!exit_allowed && clock.tick_count() >= exit_at) {
            form->Button6Click();
            close_query->Button1Click();
        }
    });
    const std::uint32_t took = timed_update_now();
    clock.remove_hook(hook);

    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_LT(took, 20000U + 5050U + 500U);
    EXPECT_FALSE(status->saw(red, search_failure));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(serial.line(device).held);
    ASSERT_NE(form->ClientSocket1, nullptr);
    EXPECT_FALSE(form->ClientSocket1->Active());
    EXPECT_GE(count(":GVN#"), 1);
}

TEST_F(LowLevelRunTest, NoPortSelectedIsTheOnlyInvalidPort) {
    write_package();
    start_low_level_box();
    start_window();
    choose_serial(7);
    form->ComboBox1->setCurrentIndex(-1);
    update_now();

    expect_failed_with("Fatal error: invalid COM port selected\n");
    EXPECT_TRUE(box->transcript().commands().empty());
}

struct SearchCase {
    const char* name;
    std::vector<std::string> replies;  // the low-level program's answers to ":GVN#", in turn
    bool found;
    int attempts;  // when found: ":GVN#" commands sent
};

class ChannelSearchTest : public LowLevelRunTest,
                          public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ChannelSearchTest, OnlyEm1BetweenColonAndHashCounts) {
    const SearchCase& c = GetParam();
    write_package();
    sim::ControllerOptions options;
    options.low_level_version_replies = c.replies;
    // A program that is never found keeps the box beyond the search.
    options.low_level_window_ms = c.found ? 60000 : 200000;
    start_low_level_box(options);
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    const std::uint32_t took = timed_update_now();

    if (c.found) {
        expect_completed();
        EXPECT_EQ(count(":GVN#"), c.attempts);
        return;
    }
    expect_failed_with(search_failure);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(count("#:GVZ#"), 0);
    // Attempts that get a reply but not the right one last a silent read of
    // 5000 ms each; the search gives up after 120 000 ms.
    EXPECT_GT(took, 120000U);
    EXPECT_LT(took, 120000U + 5050U + 400U + 500U);
    EXPECT_EQ(commands_on(Channel::LowLevel).size(), 2U * static_cast<std::size_t>(count(":GVN#")));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChannelSearchTest,
    ::testing::Values(SearchCase{"FirstAttempt", {"EM1#"}, true, 1},
                      SearchCase{"ThirdAttempt", {"", "", "EM1#"}, true, 3},
                      SearchCase{"ColonEmptiesTheText", {"garbage:EM1#"}, true, 1},
                      SearchCase{"HashEmptiesTheText", {"xyEM1#", "EM1#"}, true, 2},
                      SearchCase{"SplitOverTwoAttempts", {"EM", "1#"}, true, 2},
                      SearchCase{"Em10", {"EM10#"}, false, 0},
                      SearchCase{"LowerCase", {"em1#"}, false, 0},
                      SearchCase{"NoColonBeforeOtherBytes", {"xyEM1#"}, false, 0},
                      SearchCase{"Garbled", {"\x01\xff#:#::E#M1"}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeafCase {
    const char* name;
    bool serial;
    bool silent;      // the program takes its code, then never answers
    bool wrong_code;  // the program expects another access code
    bool off;         // the mount is never switched on
};

class DeafProgramTest : public LowLevelRunTest, public ::testing::WithParamInterface<DeafCase> {};

TEST_P(DeafProgramTest, SearchEndsAfterTwoMinutesWithButtonsEnabled) {
    const DeafCase& c = GetParam();
    write_package();
    sim::ControllerOptions options;
    options.low_level_window_ms = 200000;
    options.faults.silent_low_level = c.silent;
    options.faults.no_return_after_reboot = c.off;
    if (c.wrong_code) options.access_code = "QqQqQqQqQqQq";
    start_low_level_box(options);
    if (c.off) box->controller().reboot();
    start_window();
    if (c.serial)
        choose_serial(7);
    else
        choose_lan();
    tick(true);
    const std::uint32_t took = timed_update_now();

    expect_failed_with(search_failure);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_GT(took, 120000U);
    EXPECT_LT(took, 120000U + 5050U + 400U + 500U);
    EXPECT_EQ(count("#:GVZ#"), 0);
    EXPECT_EQ(count(":SB0#"), 0);
    EXPECT_EQ(event("low-level program entered"), c.silent);
    // Every attempt sent the access code and ":GVN#" again.
    const std::string access =
        c.wrong_code ? ":" + platform::low_level_access_code() + "#" : ":[access code]#";
    EXPECT_EQ(count(access) > 1, !c.off);
}

INSTANTIATE_TEST_SUITE_P(Programs, DeafProgramTest,
                         ::testing::Values(DeafCase{"SilentOverLan", false, true, false, false},
                                           DeafCase{"SilentOnRs232", true, true, false, false},
                                           DeafCase{"WrongCodeOverLan", false, false, true, false},
                                           DeafCase{"WrongCodeOnRs232", true, false, true, false},
                                           DeafCase{"OffOverLan", false, false, false, true},
                                           DeafCase{"OffOnRs232", true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChatterCase {
    const char* name;
    bool serial;
    bool after_reboot;  // the chatter meets the reconnection, else the channel search
    const char* noise;  // repeated, one byte a millisecond, while the link is open
};

class ChatteringPeerTest : public LowLevelRunTest,
                           public ::testing::WithParamInterface<ChatterCase> {};

// A peer that never stops sending, but never the awaited answer, ends the
// search or the reconnection at its two-minute limit: each attempt reads for
// its reply time-out at most.
TEST_P(ChatteringPeerTest, EndlessWrongBytesEndAtTheTwoMinuteLimit) {
    const ChatterCase& c = GetParam();
    write_package();
    sim::ControllerOptions options;
    options.low_level_window_ms = c.after_reboot ? 60000 : 200000;
    options.faults.silent_low_level = !c.after_reboot;
    options.probe_answer = '?';
    start_low_level_box(options);
    start_window();
    if (c.serial)
        choose_serial(7);
    else
        choose_lan();
    tick(true);
    const int reboot_hook = watch_reboot();
    // Ten minutes of noise at most, so that a run that reads on regardless ends too.
    const std::uint32_t chatter_until = clock.tick_count() + 600000;
    const std::string noise = c.noise;
    std::size_t next = 0;
    const int chatter_hook = clock.add_time_hook([&] {
        if (clock.tick_count() >= chatter_until || (c.after_reboot && reboot_at_ == 0)) return;
        const std::uint8_t byte = static_cast<std::uint8_t>(noise[next++ % noise.size()]);
        if (c.serial) {
            platform::testing::FakeSerialLine& line = serial.line(device);
            if (line.held && line.to_program.empty()) line.feed_byte(byte);
        } else if (auto* socket = dynamic_cast<platform::testing::FakeClientSocket*>(
                       form->ClientSocket1.get());
                   socket != nullptr && socket->Active() && socket->peer()) {
            socket->peer()->send(std::string(1, static_cast<char>(byte)));
        }
    });
    const std::uint32_t took = timed_update_now();
    const std::uint32_t ended_at = clock.tick_count();
    clock.remove_hook(chatter_hook);
    clock.remove_hook(reboot_hook);

    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(buttons_enabled());
    EXPECT_FALSE(exit_allowed);
    if (!c.after_reboot) {
        expect_failed_with(search_failure);
        EXPECT_LT(took, 120000U + 5050U + 400U + 500U);
        return;
    }
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), std::make_pair(red, std::string(not_back_after_reboot_text)));
    ASSERT_GT(reboot_at_, 0U);
    EXPECT_GT(ended_at - reboot_at_, 120000U);
    EXPECT_LT(ended_at - reboot_at_, 120000U + 10000U + 5500U + 4000U);
}

INSTANTIATE_TEST_SUITE_P(Peers, ChatteringPeerTest,
                         ::testing::Values(ChatterCase{"SearchOnRs232", true, false, "EM0#"},
                                           ChatterCase{"SearchOverLan", false, false, "x"},
                                           ChatterCase{"ReconnectionOnRs232", true, true, "?"},
                                           ChatterCase{"ReconnectionOverLan", false, true,
                                                       "\x15#"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LowLevelRunTest, MountSwitchedOnLaterIsFoundByALaterAttempt) {
    write_package();
    const int hook = box_switched_on_after(30000);
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    clock.remove_hook(hook);

    expect_completed();
    // Refused connections until then, then one attempt that is answered.
    EXPECT_EQ(count(":GVN#"), 1);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

TEST_F(LowLevelRunTest, FirmwareNotTickedSendsDataFilesAndNoShellStep) {
    write_package({.leave_out_program = true});  // an incomplete package does not matter
    start_low_level_box();
    start_window();
    choose_serial(7);
    tick(false, false, true);
    ASSERT_TRUE(write_local("comet.dat", "comet catalogue"));
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    EXPECT_EQ(file("/comet.dat"), "comet catalogue");
    EXPECT_EQ(file("/belvekem/belvekem"), old_program);
    for (const std::string& step : shell_steps) EXPECT_EQ(count(shell_command(step)), 0) << step;
    EXPECT_EQ(count_starting(":system0md5sum "), 0);
    EXPECT_FALSE(status->saw(blue, "updating firmware..."));
    EXPECT_TRUE(status->saw(blue, "updating comets..."));
}

TEST_F(LowLevelRunTest, EveryMd5EqualSendsNoFirmwareButRunsTheSevenSteps) {
    write_package();
    start_low_level_box();
    box->files().write("/belvekem/belvekem.new", new_program);
    box->files().write("/belvekem/belvekem.md5.new", new_program_md5);
    box->files().write("/root/installssh", demo_package::install_script);
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    for (const auto& command : box->transcript().commands()) {
        EXPECT_EQ(command.find("downlem"), std::string::npos) << command;
    }
    for (const std::string& step : shell_steps) EXPECT_EQ(count(shell_command(step)), 1) << step;
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

TEST_P(BothLinksTest, MvWithoutAnswerTwiceEndsTheRunBeforeTheReboot) {
    write_package();
    sim::ControllerOptions options;
    options.faults.unanswered_shell_commands = {"mv"};
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true, false, true);
    ASSERT_TRUE(write_local("comet.dat", "comet catalogue"));
    update_now();

    expect_failed_with(finalize_failure);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(count(shell_command(shell_steps[0])), 2);
    EXPECT_EQ(count(shell_command(shell_steps[1])), 0);
    EXPECT_EQ(count(shell_command("shutdown -r now")), 0);
    EXPECT_EQ(file("/comet.dat"), "<missing>");
    EXPECT_EQ(file("/belvekem/belvekem"), old_program);
}

TEST_F(LowLevelRunTest, ChmodWithoutAnswerIsTriedTwiceAndPassedOver) {
    write_package();
    sim::ControllerOptions options;
    options.faults.unanswered_shell_commands = {"chmod"};
    start_low_level_box(options);
    start_window();
    choose_lan();
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_completed();
    EXPECT_EQ(count(shell_command("chmod a+wx /belvekem/belvekem")), 2);
    EXPECT_EQ(count(shell_command("chmod a+wx /belvekem/paralleloff")), 2);
    EXPECT_EQ(count(shell_command(shell_steps[5])), 1);
}

// A package with the given firmware files (none in the box yet), and
// optionally a mount model's configuration entry not named in the list.
void write_factory_package(const std::vector<package_entry>& firmware,
                           const std::vector<package_entry>& other = {}) {
    std::string list;
    for (const auto& entry : firmware) {
        list += demo_package::list_line(entry.name, "/belvekem/" + entry.name, entry.data);
    }
    std::vector<package_entry> entries = {{"updateversion.txt", "2.15.0\r\n"},
                                          {"filelist.txt", list}};
    entries.insert(entries.end(), firmware.begin(), firmware.end());
    entries.insert(entries.end(), other.begin(), other.end());
    std::string error;
    ASSERT_TRUE(write_package(package_file_name, entries, package_key(), error)) << error;
}

TEST_F(LowLevelRunTest, FactoryConfigurationGoesToTheControllerAfterAPause) {
    const std::string configuration = "mount model Q7\nfactory values\n";
    write_factory_package({{"belvekem.new", new_program}},
                          {{"conf_belvekkor_q7.conf", configuration}});
    start_low_level_box();
    start_window();
    choose_lan();
    tick(true);
    FactoryConfigSettings.reset_configuration = true;
    FactoryConfigSettings.configuration_file = "conf_belvekkor_q7.conf";
    std::uint32_t shown_at = 0;
    std::uint32_t first_chunk_at = 0;
    // The pause does not pump: the text is looked for as time passes.
    const int text_hook = clock.add_time_hook([&] {
        if (shown_at == 0 && !status->shown.empty() &&
            status->shown.back().second == "uploading factory settings...")
            shown_at = clock.tick_count();
    });
    const int chunk_hook = clock.add_pump_hook([&] {
        if (first_chunk_at == 0 && count_starting(":downlem0,/belvekem/belvekem.conf,") > 0)
            first_chunk_at = clock.tick_count();
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    clock.remove_hook(text_hook);
    clock.remove_hook(chunk_hook);

    expect_completed();
    EXPECT_EQ(file("/belvekem/belvekem.conf"), configuration);
    EXPECT_TRUE(status->saw(blue, "uploading factory settings..."));
    ASSERT_GT(shown_at, 0U);
    ASSERT_GT(first_chunk_at, 0U);
    EXPECT_GE(first_chunk_at - shown_at, 5000U);
    // No permission step after the configuration.
    for (const auto& command : box->transcript().commands()) {
        EXPECT_FALSE(command.rfind(":system0", 0) == 0 &&
                     command.find("belvekem.conf") != std::string::npos)
            << command;
    }
    EXPECT_EQ(FactoryConfigSettings.configuration_file, "conf_belvekkor_q7.conf");
    EXPECT_TRUE(FactoryConfigSettings.low_level_channel);
}

TEST_F(LowLevelRunTest, MissingFactoryConfigurationEndsTheRunBeforeTheReboot) {
    write_factory_package({{"belvekem.new", new_program}});
    start_low_level_box();
    start_window();
    choose_lan();
    tick(true);
    FactoryConfigSettings.reset_configuration = true;
    FactoryConfigSettings.configuration_file = "conf_missing.conf";
    update_now();

    expect_failed_with("Fatal error: unable to reset configuration. Please retry.");
    EXPECT_EQ(count(shell_command("shutdown -r now")), 0);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

TEST_F(LowLevelRunTest, ProgressFollowsTheSharesOfTheFiles) {
    write_factory_package(
        {{"belvekem.new", std::string(3000, 'a')}, {"tqemergency.new", std::string(1000, 'b')}});
    start_low_level_box();
    start_window();
    choose_lan();
    tick(true, false, true);
    ASSERT_TRUE(write_local("comet.dat", std::string(1024, 'c')));
    std::vector<double> bases;
    double last_base = -1;
    const int hook = clock.add_pump_hook([&] {
        if (progress_gauge->base != last_base) bases.push_back(last_base = progress_gauge->base);
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    clock.remove_hook(hook);

    expect_completed();
    EXPECT_EQ(progress_gauge->total, 6048.0 / 1024.0);
    const std::vector<double> expected_bases = {0.0, 3000.0 / 6048, 4000.0 / 6048, 5024.0 / 6048};
    ASSERT_EQ(bases.size(), expected_bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i) EXPECT_NEAR(bases[i], expected_bases[i], 1e-12);
    const double at_reboot = (5024 + 0.2 * 1024) / 6048;
    EXPECT_TRUE(std::any_of(progress->fractions.begin(), progress->fractions.end(),
                            [&](double f) { return std::abs(f - at_reboot) < 1e-12; }));
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_NEAR(progress->fractions.back(), 1.0, 1e-12);
    EXPECT_EQ(form->ProgressBar1->value(), 100);
}

TEST_P(BothLinksTest, ControllerAnsweringOnlyInTheThirdAttemptCompletes) {
    write_package();
    sim::ControllerOptions options;
    // Silence and window end 15 s after the reboot: between the second
    // attempt (10 s) and the third (20 s).
    options.low_level_window_ms = 12000;
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true);
    const int hook = watch_reboot();
    int replacements = 0;
    const int replacement_hook = count_socket_replacements(replacements);
    const platform::ClientSocket* first_socket = form->ClientSocket1.get();
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    const std::uint32_t ended_at = clock.tick_count();
    clock.remove_hook(replacement_hook);
    clock.remove_hook(hook);

    expect_completed();
    ASSERT_GT(reboot_at_, 0U);
    // New sockets after the reboot command and after each attempt whose
    // link opened: all three on RS-232, only the third over the LAN.
    EXPECT_EQ(replacements, GetParam() ? 1 + 3 : 1 + 1);
    // The third attempt starts 20 s after the first; its probe waits 500 ms.
    EXPECT_GE(ended_at - reboot_at_, 20000U + 500U);
    EXPECT_LT(ended_at - reboot_at_, 30000U);
    // On RS-232 the first probe met the reboot's silence and went unheard.
    EXPECT_EQ(count_on(probe_channel(), "#\x06"), GetParam() ? 2 : 1);
    // Over the LAN the first two attempts found port 3490 closed.
    if (!GetParam()) {
        EXPECT_EQ(events_on(Channel::Command, "connected"), 1);
    }
    EXPECT_NE(form->ClientSocket1.get(), first_socket);
}

// The controller program comes up just before the last attempt, which the
// limit lets start after it has passed: that attempt reads its answer. On
// RS-232 the attempts start every 10 s, the last one 120 s into the
// reconnection (122 s after the reboot); over the LAN each refused
// connection's wait comes on top, and the last one starts at 126.6 s (128.6 s).
TEST_P(BothLinksTest, AControllerBackInTheLastSecondsIsFoundByTheLastAttempt) {
    write_package();
    sim::ControllerOptions options;
    // With the 3 s of silence: up 118 s or 123 s after the reboot.
    options.low_level_window_ms = GetParam() ? 115000 : 120000;
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true);
    const int hook = watch_reboot();
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    const std::uint32_t ended_at = clock.tick_count();
    clock.remove_hook(hook);

    expect_completed();
    ASSERT_GT(reboot_at_, 0U);
    EXPECT_GT(ended_at - reboot_at_, GetParam() ? 122000U : 128600U);
    EXPECT_LT(ended_at - reboot_at_, 120000U + 10000U + 500U);
    EXPECT_TRUE(event("running /belvekem/belvekem 2.15.0"));
}

// The mount is switched on late in the search, and its low-level
// program's answers are held back until the search's two minutes have
// passed: the attempt under way then reads the last one.
TEST_F(LowLevelRunTest, AnAnswerInTheSearchsLastAttemptIsRead) {
    write_package();
    const int power_hook = box_switched_on_after(100000);
    start_window();
    choose_serial(7);
    tick(true);
    const std::uint32_t release_at = clock.tick_count() + 120000 + 1;
    platform::testing::FakeSerialLine& line = serial.line(device);
    bool holding = true;
    std::string held;
    line.on_byte = [box_side = line.on_byte, &holding, &held](platform::testing::FakeSerialLine& l,
                                                              std::uint8_t byte) {
        box_side(l, byte);
        if (holding && !l.to_program.empty()) {
            held.assign(l.to_program.begin(), l.to_program.end());
            l.to_program.clear();
        }
    };
    const int hook = clock.add_time_hook([&] {
        if (holding && clock.tick_count() >= release_at) {
            holding = false;
            serial.line(device).feed(held);
        }
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();
    clock.remove_hook(hook);
    clock.remove_hook(power_hook);

    expect_completed();
    EXPECT_EQ(held, "EM1#");
    EXPECT_FALSE(holding);
    // Every attempt asked; only those after the switch-on were heard.
    const std::string& written = serial.line(device).written;
    int asked = 0;
    for (std::size_t at = written.find(":GVN#"); at != std::string::npos;
         at = written.find(":GVN#", at + 1)) {
        ++asked;
    }
    EXPECT_GT(asked, 20);
    EXPECT_EQ(count(":SB0#"), 1);
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

TEST_P(BothLinksTest, ControllerNeverBackEndsWithWhatToDo) {
    write_package();
    sim::ControllerOptions options;
    options.faults.no_return_after_reboot = true;
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true);
    const int hook = watch_reboot();
    update_now();
    const std::uint32_t ended_at = clock.tick_count();
    clock.remove_hook(hook);

    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), std::make_pair(red, std::string(not_back_after_reboot_text)));
    EXPECT_TRUE(status->saw(black, rebooting));
    EXPECT_TRUE(buttons_enabled());
    EXPECT_FALSE(exit_allowed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
    ASSERT_GT(reboot_at_, 0U);
    EXPECT_GT(ended_at - reboot_at_, 120000U);
    EXPECT_LT(ended_at - reboot_at_, 120000U + 10000U + 5500U + 4000U);
}

TEST_P(BothLinksTest, LowLevelProgramVanishingAfterTheSearchEndsTheRun) {
    write_package();
    sim::ControllerOptions options;
    options.faults.no_return_after_reboot = true;
    start_low_level_box(options);
    start_window();
    choose_link();
    tick(true);
    // The box goes dark as soon as it has answered the search.
    const int hook = clock.add_pump_hook([&] {
        if (box->controller().phase() == sim::Controller::Phase::LowLevel && count(":GVN#") > 0)
            box->controller().reboot();
    });
    const std::uint32_t took = timed_update_now();
    clock.remove_hook(hook);

    expect_failed_with(download_error_text);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_LT(took, 15U * 60U * 1000U);
}

TEST_F(LowLevelRunTest, AMissingDataFileAnsweredYesIsUnticked) {
    write_package();
    start_low_level_box();
    start_window();
    choose_lan();
    tick(false, true, true);
    ASSERT_TRUE(write_local("comet.dat", "comet catalogue"));
    dialogs.answer(MessageAnswer::Yes);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes({"Unable to find the asteroids file.\nContinue anyway?", update_completed_text});
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_EQ(file("/comet.dat"), "comet catalogue");
    EXPECT_FALSE(status->saw(blue, "updating asteroids..."));
}

TEST_F(LowLevelRunTest, IncompletePackageEndsTheRunWithItsMessage) {
    write_package({.leave_out_program = true});
    start_low_level_box();
    start_window();
    choose_serial(7);
    tick(true);
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    expect_boxes(
        {"Unable to find the new firmware files,\nor some files are missing.\nThe update "
         "will be aborted."});
    EXPECT_TRUE(buttons_enabled());
    EXPECT_EQ(count(shell_command("shutdown -r now")), 0);
}

}  // namespace
