// controlbox-sim's command line: each option reaches the setting it names,
// the defaults are the stand-in's own, and bad values are refused with their
// message.

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sim/command_line.h"

namespace {

using Words = std::set<std::string>;
using Frames = std::set<unsigned>;

// The message of read_program_options for these arguments (after the
// program name); options gets what was taken.
QString read(const QStringList& arguments, sim::ProgramOptions& options) {
    // The options are registered and parsed with the program name in front. A parse failure
    // returns the parser's own error text, and otherwise read_program_options' message is
    // returned, empty on success.
    QCommandLineParser parser;
    sim::add_program_options(parser);
    if (!parser.parse(QStringList{"controlbox-sim"} + arguments)) return parser.errorText();
    return sim::read_program_options(parser, options);
}

// The switches, each as '1' when on, in the order of switch_names.
const char* const switch_names[] = {
    "--no-serial",           "--exit-with-stdin",        "--pace",
    "--refuse-speed-switch", "--stall-data-channel",     "--shell-never-answers",
    "--silent-low-level",    "--no-return-after-reboot", "--return-into-backup"};

// The bools follow the order of switch_names, with serial inverted because --no-serial turns it
// off.
std::string switches(const sim::ProgramOptions& o) {
    const sim::Faults& f = o.controller.faults;
    std::string on;
    for (const bool b : {!o.host.serial, o.exit_with_stdin, o.host.pace, f.refuse_speed_switch,
                         f.stall_data_channel, f.shell_never_answers, f.silent_low_level,
                         f.no_return_after_reboot, f.return_into_backup})
        on += b ? '1' : '0';
    return on;
}

class CommandLineTest : public ::testing::Test {
  protected:
    QTemporaryDir root_;
};

TEST_F(CommandLineTest, OnlyTheRootKeepsTheDefaults) {
    sim::ProgramOptions o;
    ASSERT_EQ(read({"--root", root_.path()}, o), "");
    const sim::ControllerOptions defaults;
    EXPECT_EQ(o.controller.root, root_.path().toStdString());
    EXPECT_EQ(o.controller.firmware_version, defaults.firmware_version);
    EXPECT_EQ(o.controller.product_tag, defaults.product_tag);
    EXPECT_EQ(o.controller.product_name, defaults.product_name);
    EXPECT_EQ(o.controller.downgrade_answer, defaults.downgrade_answer);
    // The root password and access code must stay empty rather than equal the defaults.
    EXPECT_EQ(o.controller.root_password, "");
    EXPECT_EQ(o.controller.access_code, "");
    EXPECT_EQ(o.controller.low_level_version_replies, defaults.low_level_version_replies);
    EXPECT_EQ(o.controller.probe_answer, defaults.probe_answer);
    EXPECT_EQ(o.controller.reboot_silence_ms, defaults.reboot_silence_ms);
    EXPECT_EQ(o.controller.low_level_window_ms, defaults.low_level_window_ms);
    EXPECT_EQ(o.controller.request_timeout_ms, defaults.request_timeout_ms);
    EXPECT_EQ(o.controller.request_retries, defaults.request_retries);
    EXPECT_EQ(o.controller.stream_timeout_ms, defaults.stream_timeout_ms);
    const sim::Faults& f = o.controller.faults;
    EXPECT_TRUE(f.silent_commands.empty() && f.unanswered_shell_commands.empty());
    EXPECT_TRUE(f.corrupt_frames.empty() && f.drop_frames.empty());
    EXPECT_EQ(switches(o), "000000000");
    EXPECT_EQ(o.host.address, "127.0.0.1");
    EXPECT_EQ(o.host.serial_link, "");
    EXPECT_EQ(o.host.transcript, "");
}

TEST_F(CommandLineTest, EveryOptionSetsItsOwnSetting) {
    sim::ProgramOptions o;
    // The string is split on spaces, one argument per word. The root path and the corrupt-frame
    // list are added whole, because the list contains a space and the path may.
    const QStringList arguments =
        QString(
            "-a 127.0.4.2 --no-serial --exit-with-stdin --serial-link /tmp/box-tty --pace "
            "-t box.log --firmware 2.15.1 --product-tag KX2 --product-name KX2-name "
            "--downgrade-answer yes --root-password pw --access-code ac --probe-answer L "
            "--reboot-silence 11 --low-level-window 22 --request-timeout 33 "
            "--request-retries 4 --stream-timeout 55 --silent GVN --silent SB "
            "--refuse-speed-switch --drop-frames 0,,7 --stall-data-channel "
            "--shell-never-answers --shell-never-answers-to mv --silent-low-level "
            "--low-level-reply X# --low-level-reply EM2# --no-return-after-reboot "
            "--return-into-backup")
            .split(' ') +
        QStringList{"-r", root_.path(), "--corrupt-frames", "1, 3"};
    ASSERT_EQ(read(arguments, o), "");
    EXPECT_EQ(o.controller.root, root_.path().toStdString());
    EXPECT_EQ(o.controller.firmware_version, "2.15.1");
    EXPECT_EQ(o.controller.product_tag, "KX2");
    EXPECT_EQ(o.controller.product_name, "KX2-name");
    EXPECT_EQ(o.controller.downgrade_answer, "yes");
    EXPECT_EQ(o.controller.root_password, "pw");
    EXPECT_EQ(o.controller.access_code, "ac");
    // Repeated --low-level-reply values keep their order, while repeated --silent values are
    // gathered as a set.
    EXPECT_EQ(o.controller.low_level_version_replies, (std::vector<std::string>{"X#", "EM2#"}));
    EXPECT_EQ(o.controller.probe_answer, 'L');
    EXPECT_EQ(o.controller.reboot_silence_ms, 11u);
    EXPECT_EQ(o.controller.low_level_window_ms, 22u);
    EXPECT_EQ(o.controller.request_timeout_ms, 33u);
    EXPECT_EQ(o.controller.request_retries, 4);
    EXPECT_EQ(o.controller.stream_timeout_ms, 55u);
    const sim::Faults& f = o.controller.faults;
    EXPECT_EQ(f.silent_commands, (Words{"GVN", "SB"}));
    EXPECT_EQ(f.unanswered_shell_commands, Words{"mv"});
    EXPECT_EQ(f.corrupt_frames, (Frames{1, 3}));
    // "0,,7" gives {0, 7} because the empty item between commas is skipped, and "1, 3" shows that
    // spaces after commas are accepted.
    EXPECT_EQ(f.drop_frames, (Frames{0, 7}));
    EXPECT_EQ(switches(o), "111111111");
    EXPECT_EQ(o.host.address, "127.0.4.2");
    EXPECT_EQ(o.host.serial_link, "/tmp/box-tty");
    EXPECT_EQ(o.host.transcript, "box.log");
}

TEST_F(CommandLineTest, EachSwitchSetsOnlyItsOwn) {
    // One switch is turned on at a time, and only its own position in switches() may be set.
    for (std::size_t i = 0; i < std::size(switch_names); ++i) {
        sim::ProgramOptions o;
        ASSERT_EQ(read({"--root", root_.path(), switch_names[i]}, o), "");
        std::string expected(std::size(switch_names), '0');
        expected[i] = '1';
        EXPECT_EQ(switches(o), expected) << switch_names[i];
    }
}

TEST_F(CommandLineTest, RefusesWhatItCannotTake) {
    const QString root = root_.path();
    const QString missing = root_.filePath("missing");
    const QString whole_numbers = "times and counts are whole numbers";
    const QString frame_lists = "frame lists are numbers separated by commas";
    // Each argument list is paired with the exact message expected. Without --root the arguments
    // are refused even though --no-serial is valid, and negative, empty, decimal and suffixed
    // numbers are refused alike.
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{"--no-serial"}, "--root is required (see --help)"},
        {{"--root", missing}, "no such folder: " + missing},
        {{"--root", root, "--probe-answer", "PL"}, "--probe-answer takes one letter"},
        {{"--root", root, "--probe-answer", ""}, "--probe-answer takes one letter"},
        {{"--root", root, "--reboot-silence", "3s"}, whole_numbers},
        {{"--root", root, "--low-level-window", "-1"}, whole_numbers},
        {{"--root", root, "--request-timeout", ""}, whole_numbers},
        {{"--root", root, "--request-retries", "many"}, whole_numbers},
        {{"--root", root, "--stream-timeout", "1.5"}, whole_numbers},
        {{"--root", root, "--corrupt-frames", "1,x"}, frame_lists},
        {{"--root", root, "--drop-frames", "-2"}, frame_lists},
    };
    for (const auto& c : cases) {
        sim::ProgramOptions o;
        EXPECT_EQ(read(c.arguments, o), c.error) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
