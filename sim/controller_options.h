#pragma once
// Everything that makes one stand-in differ from another: its files, what it
// answers, how long it takes to come back, and the faults it plays.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Faults {
    // Commands that get no answer and do nothing, named by the start of their
    // verb as sent after ':' ("GVN", "argv0", "SB", "system0", "DOWNNEF", ...).
    std::set<std::string> silent_commands;
    // "#:SB%d#" is answered '0' and the speed stays.
    bool refuse_speed_switch = false;
    // Request frames of the block upload, counted from 0 over the whole run,
    // that go out with a broken CRC, or not at all.
    std::set<unsigned> corrupt_frames;
    std::set<unsigned> drop_frames;
    // The data channel greets, then takes the stream without ever confirming it.
    bool stall_data_channel = false;
    // Remote shell lines are recorded but neither run nor answered.
    bool shell_never_answers = false;
    // Shell lines whose command word is named here ("mv", ...) are recorded
    // but neither run nor answered.
    std::set<std::string> unanswered_shell_commands;
    // The low-level program takes its access code but never answers anything.
    bool silent_low_level = false;
    // After a reboot nothing ever answers again.
    bool no_return_after_reboot = false;
    // After a reboot the backup program runs, whatever the md5 says.
    bool return_into_backup = false;
};

struct ControllerOptions {
    // Host folder that holds the controller's files; every controller path maps below it.
    std::string root;
    // Firmware version when the program file names none ("version X.Y.Z" on its first line).
    std::string firmware_version = "2.14.14";
    std::string product_tag = "KX1";
    std::string product_name = "KX1";
    // Answer to "#:DOWNASK...#", without the '#'.
    std::string downgrade_answer = "no";
    // Password of the console's root login; empty: the program's setting.
    std::string root_password;
    // What the low-level program expects before ":GVN#"; empty: the program's setting.
    std::string access_code;
    // The low-level program's answers to ":GVN#", in turn, the last one
    // repeated: a garbled answer first and the right one later, for example.
    std::vector<std::string> low_level_version_replies{"EM1#"};
    // Alignment-mode letter that answers the probe.
    char probe_answer = 'P';
    // Silence after a reboot before anything answers again.
    std::uint32_t reboot_silence_ms = 3000;
    // How long the low-level program listens at power-on and after each
    // reboot before the controller program takes over; 0: it never does.
    std::uint32_t low_level_window_ms = 0;
    // Block upload: how long a request waits for its answer, and how many
    // times it is asked again before the controller aborts with 'A'.
    std::uint32_t request_timeout_ms = 4000;
    int request_retries = 3;
    // Stream upload: a data channel idle this long is given up.
    std::uint32_t stream_timeout_ms = 30000;
    // Largest file an upload may bring.
    std::size_t max_upload_bytes = 64U * 1024U * 1024U;
    Faults faults;
};

}  // namespace sim
