// The waits of both update runs, through "Update Now" of the real main
// window against the controller stand-in in virtual time: the window is
// serviced at least every 100 ms through a run's waits, an exit
// confirmed during a wait ends the run at once, and an exit confirmed as the
// controller answers shows no box that could not stay on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "update_run_fixture.h"

namespace update_run {
namespace {

enum class Road { normal, low_level };
enum class Link { serial, lan };

const std::string rebooting = "Update completed. Rebooting...\n";

// The stand-in's options, after the defaults of its road.
using Options = void (*)(sim::ControllerOptions&);

class RunWaitsTest : public UpdateRunTest {
  public:
    // What the cases' own steps reach.
    using UpdateRunTest::box;
    using UpdateRunTest::clock;
    using UpdateRunTest::count;
    using UpdateRunTest::status;

    void on_pump(std::function<void()> hook) { hooks_.push_back(clock.add_pump_hook(hook)); }
    void on_time(std::function<void()> hook) { hooks_.push_back(clock.add_time_hook(hook)); }
    // The user asks to exit and confirms; noted in exit_confirmed_at.
    void confirm_exit() {
        exit_confirmed_at = clock.tick_count();
        form->Button6Click();
        close_query->Button1Click();
    }
    bool showing(const std::string& text) const {
        return !status->shown.empty() && status->shown.back().second == text;
    }
    bool typed(const std::string& line) const {
        const std::vector<std::string> lines = box->transcript().lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // When the stand-in went down for the reboot; 0 before.
    std::uint32_t rebooted_at = 0;
    // When the case was prepared: "Update Now" is clicked at the same tick.
    std::uint32_t clicked_at = 0;

  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateRunTest::SetUp());
        FactoryConfigSettings = {};
    }
    void TearDown() override {
        for (int hook : hooks_) clock.remove_hook(hook);
        FactoryConfigSettings = {};
        UpdateRunTest::TearDown();
    }

    // The firmware and the comets on road and link; on the low-level road the
    // stand-in boots into its low-level program for a minute, also after the
    // reboot, and the factory configuration is installed.
    void prepare(Road road, Link link, Options options) {
        write_package();
        sim::ControllerOptions o;
        if (road == Road::low_level) {
            o.low_level_window_ms = 60000;
            FactoryConfigSettings.low_level_channel = true;
            FactoryConfigSettings.reset_configuration = true;
            FactoryConfigSettings.configuration_file = "same.cfg";
        }
        if (options != nullptr) options(o);
        start_box("2.14.14", o);
        start_window();
        if (link == Link::lan) {
            choose_lan();
        } else {
            choose_serial(7);
        }
        tick(true, false, true);
        ASSERT_TRUE(write_local("comet.dat", "comet catalogue"));
        on_time([this] {
            using Phase = sim::Controller::Phase;
            const Phase phase = box->controller().phase();
            if (rebooted_at == 0 && (phase == Phase::Rebooting || phase == Phase::Halted))
                rebooted_at = clock.tick_count();
        });
        clicked_at = clock.tick_count();
    }

    void expect_quit_at_once() {
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_FALSE(status->saw(accomplished.first, accomplished.second));
        EXPECT_TRUE(exit_allowed);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_FALSE(form->Button4->isEnabled());
        ASSERT_TRUE(exit_confirmed_at);
        EXPECT_LE(clock.tick_count() - *exit_confirmed_at, platform::service_ms);
        // The link is let go of.
        EXPECT_FALSE(serial.line(device).held);
        ASSERT_NE(form->ClientSocket1, nullptr);
        EXPECT_FALSE(form->ClientSocket1->Active());
    }

  private:
    std::vector<int> hooks_;
};

// -- The window is serviced throughout a run ------------------------------------

struct ServicedCase {
    const char* name;
    Road road;
    Link link;
    Options options;
    std::pair<TColor, std::string> last;
    // Measured from the click, or from the first showing of this text.
    const char* from_text = nullptr;
};

void PrintTo(const ServicedCase& c, std::ostream* os) {
    *os << c.name;
}

class ServicedRunTest : public RunWaitsTest, public ::testing::WithParamInterface<ServicedCase> {};

TEST_P(ServicedRunTest, PumpsAreNeverMoreThan100MsApart) {
    const ServicedCase& c = GetParam();
    prepare(c.road, c.link, c.options);
    std::optional<std::uint32_t> last_pump;
    if (c.from_text == nullptr) last_pump = clock.tick_count();
    std::uint32_t longest_gap = 0;
    std::uint32_t longest_gap_at = 0;
    on_pump([&] {
        if (!last_pump) {
            if (status->saw(black, c.from_text)) last_pump = clock.tick_count();
            return;
        }
        if (clock.tick_count() - *last_pump > longest_gap) {
            longest_gap = clock.tick_count() - *last_pump;
            longest_gap_at = clock.tick_count();
        }
        last_pump = clock.tick_count();
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    ASSERT_TRUE(last_pump);
    longest_gap = std::max(longest_gap, clock.tick_count() - *last_pump);
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), c.last);
    EXPECT_LE(longest_gap, platform::service_ms) << "ending at " << longest_gap_at << " ms";
}

const std::pair<TColor, std::string> not_back{red, not_back_after_reboot_text};

INSTANTIATE_TEST_SUITE_P(
    Runs, ServicedRunTest,
    ::testing::Values(
        ServicedCase{"NormalCompletesOverTheLan", Road::normal, Link::lan, nullptr, accomplished},
        ServicedCase{"NormalCompletesOnRs232", Road::normal, Link::serial, nullptr, accomplished},
        ServicedCase{"NormalControllerNeverBack", Road::normal, Link::lan,
                     [](sim::ControllerOptions& o) { o.faults.no_return_after_reboot = true; },
                     not_back},
        ServicedCase{"LowLevelCompletesOverTheLan", Road::low_level, Link::lan, nullptr,
                     accomplished},
        ServicedCase{"LowLevelCompletesOnRs232", Road::low_level, Link::serial, nullptr,
                     accomplished},
        ServicedCase{"LowLevelControllerNeverBack", Road::low_level, Link::lan,
                     [](sim::ControllerOptions& o) { o.faults.no_return_after_reboot = true; },
                     not_back, rebooting.c_str()},
        ServicedCase{"LowLevelProgramNeverFound",
                     Road::low_level,
                     Link::lan,
                     [](sim::ControllerOptions& o) {
                         o.faults.silent_low_level = true;
                         o.low_level_window_ms = 200000;
                     },
                     {red, "Fatal error: unable to connect\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Over RS-232 the console fallbacks type their lines with pauses between
// them, and wait for the controller program to restart.
TEST_F(RunWaitsTest, TheConsoleFallbacksServiceTheWindow) {
    prepare(Road::normal, Link::serial,
            [](sim::ControllerOptions& o) { o.faults.shell_never_answers = true; });
    // From each switch to the console until its last line has had its pause.
    struct Stretch {
        std::uint32_t from;
        std::optional<std::uint32_t> to;
    };
    std::vector<Stretch> stretches;
    std::vector<std::uint32_t> pumps;
    on_pump([&] {
        const std::uint32_t now = clock.tick_count();
        pumps.push_back(now);
        if (static_cast<int>(stretches.size()) < count("#:TERMINAL#"))
            stretches.push_back({now, std::nullopt});
        if (stretches.size() == 1 && !stretches[0].to && typed("init 3"))
            stretches[0].to = now + 30000;
        if (stretches.size() == 2 && !stretches[1].to && typed("reboot"))
            stretches[1].to = now + 500;
    });
    dialogs.answer(MessageAnswer::Ok);
    update_now();

    ASSERT_EQ(stretches.size(), 2u);
    // The pauses keep their lengths: the first fallback's add up to 38.5 s
    // with the 30 s after "init 3", the second's to 3.5 s.
    const std::uint32_t pauses_ms[] = {38500, 3500};
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const Stretch& s = stretches[k];
        ASSERT_TRUE(s.to);
        EXPECT_EQ(*s.to - s.from, pauses_ms[k]);
        std::uint32_t longest_gap = 0;
        for (std::size_t i = 1; i < pumps.size(); ++i) {
            if (pumps[i - 1] >= s.from && pumps[i] < *s.to)
                longest_gap = std::max(longest_gap, pumps[i] - pumps[i - 1]);
        }
        EXPECT_LE(longest_gap, platform::service_ms) << "from " << s.from;
    }
    ASSERT_FALSE(status->shown.empty());
    EXPECT_EQ(status->shown.back(), accomplished);
}

// -- An exit confirmed during a wait ends the run ---------------------------------

struct ExitCase {
    const char* name;
    Road road;
    Link link;
    Options options;
    // Looked at on every pump: the user confirms the exit when it holds.
    bool (*when)(RunWaitsTest&);
    // Further checks of the case.
    void (*check)(RunWaitsTest&) = nullptr;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitDuringAWaitTest : public RunWaitsTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitDuringAWaitTest, EndsTheRunAtOnce) {
    const ExitCase& c = GetParam();
    prepare(c.road, c.link, c.options);
    on_pump([this, &c] {
        if (!exit_allowed && c.when(*this)) confirm_exit();
    });
    update_now();

    expect_quit_at_once();
    if (c.check != nullptr) c.check(*this);
}

// 19 s after the reboot the reconnection is between two attempts on either
// link: the second started at about 12 s and ended within 6 s.
bool reconnecting(RunWaitsTest& t) {
    return t.rebooted_at != 0 && t.clock.tick_count() - t.rebooted_at >= 19000;
}

// The controller program is back 8 s after the reboot, but answers the probe
// with a letter that the run passes over: from the second reconnection
// attempt on, each one reads for the whole reply time-out.
void probe_answered_wrongly(sim::ControllerOptions& o) {
    o.low_level_window_ms = 5000;
    o.probe_answer = 'x';
}

// 14 s after the reboot the second reconnection attempt reads the answer to
// its probe: from about 13 s to 18 s.
bool reading_the_probes_answer(RunWaitsTest& t) {
    return t.rebooted_at != 0 && t.clock.tick_count() - t.rebooted_at >= 14000;
}

// 2 s after the click the first search attempt reads the silent low-level
// program's answer: from 50 ms after the access code until 5 s later.
bool reading_the_searchs_answer(RunWaitsTest& t) {
    return t.clock.tick_count() - t.clicked_at >= 2000;
}

void silent_low_level(sim::ControllerOptions& o) {
    o.faults.silent_low_level = true;
}

void no_return_after_reboot(sim::ControllerOptions& o) {
    o.faults.no_return_after_reboot = true;
}

void one_probe_heard(RunWaitsTest& t) {
    EXPECT_EQ(t.count("#\x06"), 1);
}

void one_search_attempt(RunWaitsTest& t) {
    EXPECT_EQ(t.count(":GVN#"), 1);
    EXPECT_FALSE(t.status->saw(black, "Communication OK"));
}

void nothing_after_the_reboot_command(RunWaitsTest& t) {
    // Identification asked once; no poll after the reboot.
    EXPECT_EQ(t.count("#:argv0#"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ExitDuringAWaitTest,
    ::testing::Values(
        ExitCase{"LowLevelReconnectionOverTheLan", Road::low_level, Link::lan,
                 no_return_after_reboot, reconnecting},
        ExitCase{"LowLevelReconnectionOnRs232", Road::low_level, Link::serial,
                 no_return_after_reboot, reconnecting},
        ExitCase{"LowLevelProbesAnswerOverTheLan", Road::low_level, Link::lan,
                 probe_answered_wrongly, reading_the_probes_answer, one_probe_heard},
        ExitCase{"LowLevelProbesAnswerOnRs232", Road::low_level, Link::serial,
                 probe_answered_wrongly, reading_the_probes_answer, one_probe_heard},
        ExitCase{"LowLevelSearchsAnswerOverTheLan", Road::low_level, Link::lan, silent_low_level,
                 reading_the_searchs_answer, one_search_attempt},
        ExitCase{"LowLevelSearchsAnswerOnRs232", Road::low_level, Link::serial, silent_low_level,
                 reading_the_searchs_answer, one_search_attempt},
        ExitCase{"LowLevelPauseBeforeTheFactoryConfiguration", Road::low_level, Link::lan, nullptr,
                 [](RunWaitsTest& t) { return t.showing("uploading factory settings..."); },
                 [](RunWaitsTest& t) {
                     EXPECT_FALSE(t.box->files().exists("/belvekem/belvekem.conf"));
                     EXPECT_EQ(t.count("#:system0shutdown -r now#"), 0);
                 }},
        ExitCase{"NormalPauseAfterTheRebootCommand", Road::normal, Link::lan, nullptr,
                 [](RunWaitsTest& t) { return t.count("#:reboot#") > 0; },
                 nothing_after_the_reboot_command},
        ExitCase{"NormalRestartAfterTheConsoleInstallation", Road::normal, Link::serial,
                 [](sim::ControllerOptions& o) { o.faults.shell_never_answers = true; },
                 [](RunWaitsTest& t) { return t.typed("init 3"); },
                 [](RunWaitsTest& t) {
                     // Every line went out whole; the run looked no further.
                     EXPECT_TRUE(t.typed("chmod a+wx /belvekem/belvekem"));
                     EXPECT_EQ(t.count("#:TERMINAL#"), 1);
                     EXPECT_FALSE(t.status->saw(black, rebooting));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// -- An exit confirmed as the controller answers ---------------------------------

class ExitAsTheControllerAnswersTest : public RunWaitsTest,
                                       public ::testing::WithParamInterface<Road> {};

// The window closes at the confirmation and the program is ending: a box
// shown now would vanish at once, so the run quits without one.
TEST_P(ExitAsTheControllerAnswersTest, ShowsNoBox) {
    prepare(GetParam(), Link::lan, nullptr);
    // The full bar after the reboot is shown right before the ending.
    on_pump([this] {
        if (!exit_allowed && rebooted_at != 0 && progress_gauge->current > 1.0 - 1e-9)
            confirm_exit();
    });
    update_now();

    ASSERT_TRUE(exit_confirmed_at);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(exit_allowed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    // The update itself went through.
    EXPECT_EQ(file("/belvekem/belvekem"), new_program);
}

INSTANTIATE_TEST_SUITE_P(Roads, ExitAsTheControllerAnswersTest,
                         ::testing::Values(Road::normal, Road::low_level), [](const auto& info) {
                             return info.param == Road::normal ? "Normal" : "LowLevel";
                         });

}  // namespace
}  // namespace update_run
