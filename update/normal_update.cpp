#include "update/normal_update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Comutil.h"
#include "link/controller_speed.h"
#include "link/filepacker_reader.h"
#include "link/local_files.h"
#include "link/remote_shell.h"
#include "link/stream_upload.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_info.h"
#include "platform/settings.h"
#include "text/text_helpers.h"
#include "update/exit_allowed.h"
#include "update/file_selection.h"
#include "update/firmware_version.h"
#include "update/package_version.h"
#include "update/upgrade_authorization.h"

const std::array<data_item_files, data_item_count> data_items = {{
    {"asteroid.dat", "/asteroid.dat", "Unable to find the asteroids file.\nContinue anyway?",
     "updating asteroids..."},
    {"comet.dat", "/comet.dat", "Unable to find the comets file.\nContinue anyway?",
     "updating comets..."},
    {"satell.txt", "/satell.txt", "Unable to find the satellites file.\nContinue anyway?",
     "updating satellites..."},
    {"user_utc.bin", "/user_utc.bin",
     "Unable to find the UTC / Earth rotation file.\nContinue anyway?",
     "updating UTC / Earth rotation..."},
}};

const char* const download_error_text = "Fatal error: unable to download. Please retry.";
const char* const update_completed_text =
    "The update has been completed.\nYou can begin to use your updated mount.";
const char* const update_completed_caption = "Update completed";

bool check_files_to_send(bool all_present, const update_choices& choices,
                         std::array<bool, data_item_count>& ticked,
                         std::array<std::int32_t, data_item_count>& data_sizes) {
    for (int i = 0; i < data_item_count; ++i) {
        data_sizes[i] = ticked[i] ? get_local_file_size(data_items[i].local_file) : 0;
    }
    if (!all_present) {
        platform::message_box(
            "Unable to find the new firmware files,\nor some files are missing.\nThe update "
            "will be aborted.",
            "Error", platform::MessageButtons::Ok);
        return false;
    }
    for (int i = 0; i < data_item_count; ++i) {
        if (data_sizes[i] != -1) continue;
        if (platform::message_box(data_items[i].missing_question, "Error",
                                  platform::MessageButtons::YesNo) !=
            platform::MessageAnswer::Yes) {
            return false;
        }
        data_sizes[i] = 0;
        ticked[i] = false;
        if (choices.untick_data_item) choices.untick_data_item(i);
    }
    return true;
}

const char* const log_rotation_script =
    "if uname -r | grep -q '^2.6.33-ARCH$';then  for n in {1..5}; do   /usr/sbin/logrotate -f "
    "/etc/logrotate.conf; done; if [ ! -f /etc/rc.d/functions.d/adjlogs ]; then   echo -e "
    "\"adjlogs() {\\n        /usr/sbin/logrotate -f /etc/logrotate.conf\\n}\\nadd_hook "
    "multi_start adjlogs\\n\" > /etc/rc.d/functions.d/adjlogs; fi;fi;if sed 's/^weekly/daily /' "
    "/etc/logrotate.conf > /etc/logrotate.conf.new;then  if [ $(wc -c </etc/logrotate.conf) -eq "
    "$(wc -c </etc/logrotate.conf.new) ];then   cmp -s /etc/logrotate.conf "
    "/etc/logrotate.conf.new;  if [ $? -ne 0 ]; then    mv -f /etc/logrotate.conf.new "
    "/etc/logrotate.conf;  else    rm /etc/logrotate.conf.new;  fi; fi;fi;";

namespace {

// The controller's command port over the LAN.
constexpr int command_tcp_port = 3490;
// A serial open takes a TCP port it does not use.
constexpr int unused_tcp_port = 3491;
constexpr std::uint32_t reply_max_bytes = 256;
// The speed the search starts from, and the one an RS-232 controller is
// switched back to when no firmware was sent.
constexpr std::int32_t start_bps = 9600;
// The last item of the speed box.
constexpr int last_speed_index = 7;
// The share of the steps after the last upload in the progress total.
constexpr std::int32_t finishing_share_bytes = 1024;
// How much of the finishing share the bar shows after the installation and
// at the start of the wait.
constexpr double installed_fraction = 0.2;
constexpr double wait_start_fraction = 0.4;

// Time-outs of the exchanges.
constexpr std::uint32_t command_timeout_ms = 5000;  // every command written, every reply read
constexpr std::uint32_t connect_port_timeout_ms = 100;
constexpr std::uint32_t shell_timeout_ms = 2000;
constexpr std::uint32_t install_script_timeout_ms = 20000;

// Connection over the LAN: each failed attempt is followed by short pauses
// that keep the window serviced.
constexpr int lan_attempts = 4;
constexpr int lan_retry_pauses = 40;
constexpr std::uint32_t lan_retry_pause_ms = 10;

// The serial console of the terminal-mode fallbacks.
constexpr std::uint32_t console_bps = 57600;
constexpr std::uint32_t console_port_timeout_ms = 2000;
constexpr std::uint32_t console_open_settle_ms = 500;
// The pause on each side of closing the link when the first fallback
// switches to the console, and when the second one does.
constexpr std::uint32_t first_console_switch_ms = 1500;
constexpr std::uint32_t second_console_switch_ms = 500;
constexpr std::uint32_t login_line_pause_ms = 1000;
constexpr std::uint32_t typed_line_pause_ms = 500;
// After "init 3" the controller program needs this long to start again.
constexpr std::uint32_t program_restart_ms = 30000;

// Reboot and the wait for the controller.
constexpr std::uint32_t after_reboot_command_ms = 500;
constexpr std::uint32_t before_wait_ms = 500;
constexpr std::uint32_t after_reboot_bps = 9600;
constexpr std::uint32_t after_reboot_port_timeout_ms = 2000;
// Over the LAN the controller is first left alone to reboot.
constexpr int lan_reboot_pauses = 20;
constexpr std::uint32_t lan_reboot_pause_ms = 1000;
constexpr int wait_polls = 300;
// Over the LAN each poll starts with two pauses, and a connection gets a
// pause before the question and after an answer that decides nothing.
constexpr std::uint32_t lan_poll_pause_ms = 1000;
constexpr std::uint32_t lan_connected_settle_ms = 500;
constexpr std::uint32_t lan_undecided_pause_ms = 500;
// The wait time that fills the progress bar.
constexpr double full_bar_ms = 120000.0;

constexpr const char* main_program_reply = "/belvekem/belvekem#";
constexpr const char* backup_program_reply = "/belvekem/belvekem.backup#";
constexpr const char* backup_running_text =
    "Transfer unsuccessful, running the backup software. Please retry.";

const firmware_version lan_minimum_1{1, 6, 1};
const firmware_version lan_minimum_2{2, 2, 0};
const firmware_version product_queries_from{2, 9, 9};
const firmware_version stream_from{2, 14, 14};
const firmware_version location_file_until{1, 4, 2};
const firmware_version reload_time_from{2, 13, 18};

std::string without_blanks(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c != ' ') result += c;
    }
    return result;
}

// The product name of a ":GVP#" reply: up to the first '#' that follows a
// character other than '#'.
std::string product_name_of(const std::string& reply) {
    const std::size_t first_other = reply.find_first_not_of('#');
    if (first_other == std::string::npos) return reply;
    const std::size_t end = reply.find('#', first_other);
    return end == std::string::npos ? reply : reply.substr(0, end);
}

std::string version_text(const char* format, const firmware_version& v) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(v.major), static_cast<int>(v.minor),
                  static_cast<int>(v.build));
    return text;
}

// The shell command that gives the controller program the date of the local
// file "belvekem", or a fixed date when there is none.
std::string make_touch_command() {
    platform::LocalTime t;
    const platform::FileAttributes attributes = platform::file_attributes("belvekem");
    if (!attributes.exists || attributes.directory ||
        !platform::file_last_write_local_time("belvekem", t)) {
        return "touch -t 200001010000.00 /belvekem/belvekem";
    }
    // The file date is taken with a resolution of two seconds.
    char text[256];
    std::snprintf(text, sizeof text, "touch -t %04d%02d%02d%02d%02d.%02d /belvekem/belvekem",
                  t.year, t.month, t.day, t.hour, t.minute, t.second - t.second % 2);
    return text;
}

// How the run goes on after a phase: with the next phase, or not at all
// because the phase has ended it.
class phase_result {
  public:
    // The run goes on.
    constexpr phase_result() = default;
    // The phase has ended the run.
    constexpr phase_result(update_ending ending) : ending_(ending) {}

    bool ended() const { return ending_.has_value(); }
    update_ending ending() const { return ending_.value(); }

  private:
    std::optional<update_ending> ending_;
};

constexpr phase_result go_on;

// The link: where it leads, at what speed, and whether it is open. Set by
// the connection; the fallbacks and the wait open it again.
struct link_state {
    bool rs232 = true;
    std::string port_name;
    // 0 over the LAN; -1 before the speed search.
    std::int32_t speed = -1;
    bool open = false;
};

// What identification learned from the controller.
struct controller_facts {
    firmware_version installed;
    bool backup_running = false;
    std::string product_tag;
    std::string product_name;
    bool downgrade_allowed = false;
    // The flags that every upload of the run takes.
    bool stream_allowed = false;
    bool old_protocol = true;
};

// What the run sends, chosen before the first upload.
struct run_load {
    std::vector<install_files> firmware_files;
    std::array<std::int32_t, data_item_count> data_sizes{};
    std::int64_t total_bytes = 0;
};

class normal_update_run {
  public:
    using phase = phase_result (normal_update_run::*)();

    normal_update_run(const update_choices& choices, platform::ClientSocket* socket,
                      TextReceiver& status, ProgressUpdate& progress)
        : choices_(choices), socket_(socket), status_(status), progress_(progress) {
        outcome_.data_ticked = choices.data_ticked;
    }

    // Runs the phases in order until one of them ends the run; the last one
    // always does.
    update_outcome go_through(std::span<const phase> phases) {
        phase_result result;
        for (const phase next : phases) {
            result = (this->*next)();
            if (result.ended()) break;
        }
        outcome_.ending = result.ending();
        return outcome_;
    }

    // Finds the controller on the chosen port (at the wanted speed) or
    // address and opens the link.
    phase_result connect() {
        status_.Clear();
        status_.SetText("Starting update\n");
        link_.rs232 = choices_.rs232;

        if (link_.rs232) {
            // On this system a port is named by its device; only a missing
            // selection makes it invalid.
            if (!choices_.port || choices_.port->empty()) {
                return fail(color_red, "Fatal error: invalid COM port selected\n");
            }
            link_.port_name = *choices_.port;
            std::int32_t wanted = start_bps;
            if (choices_.speed_index >= 0 && choices_.speed_index <= last_speed_index &&
                bps_table[choices_.speed_index] >= 0) {
                wanted = bps_table[choices_.speed_index];
            }
            link_.speed = find_controller_and_set_speed(link_.port_name.c_str(), wanted, status_);
            if (link_.speed < 0) return fail();
        } else {
            link_.speed = 0;
            link_.port_name = choices_.address;
        }

        status_.SetText("Connecting...\n");
        if (link_.rs232) {
            if (!open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_.speed))) {
                return fail(color_red, "Fatal error: cannot re-open COM port\n");
            }
        } else if (!connect_lan()) {
            if (exit_allowed) return quit();
            return fail(color_red, "Fatal error: cannot connect to socket\n");
        }
        if (exit_allowed) return quit();

        if (link_.speed > 0) {
            say(color_black, "Communication OK at " + std::to_string(link_.speed) + " bps\n");
        } else {
            say(color_black, "Communication OK\n");
        }
        return go_on;
    }

    // Asks the controller which program and firmware run, and what it is.
    phase_result identify() {
        reply_to("!#", false);
        controller_.backup_running = reply_to("#:argv0#", true) != main_program_reply;
        controller_.installed =
            parse_firmware_version(without_blanks(reply_to("#:GVN#", true)).c_str());
        const firmware_version& installed = controller_.installed;

        if (!link_.rs232 && ((installed.major == 1 && installed < lan_minimum_1) ||
                             (installed.major == 2 && installed < lan_minimum_2))) {
            return fail_with_box(
                "The installed firmware version does not support upgrade via LAN connection. "
                "Retry with the RS232 connection.");
        }

        controller_.product_tag = "PRE2012";
        if (installed >= product_queries_from) {
            controller_.product_tag = string_before_any_of(reply_to("#:GVZ#", false), "#");
        }

        if (installed >= product_queries_from) {
            controller_.old_protocol = false;
            const std::string ask = version_text("#:DOWNASK%d.%d.%d#", package_version);
            controller_.downgrade_allowed = reply_to(ask.c_str(), true).compare(0, 3, "yes") == 0;
            if (installed >= stream_from) controller_.stream_allowed = true;
        }
        controller_.product_name = product_name_of(reply_to("#:GVP#", true));
        return go_on;
    }

    // Refuses a package that this controller may not take and says what runs;
    // a firmware as new as the package or newer goes on only when confirmed.
    phase_result check_package() {
        const firmware_version& installed = controller_.installed;
        const bool is_upgrade = controller_.backup_running || installed < package_version;
        const bool is_downgrade = package_version < installed;
        const bool compatible =
            check_upgrade_authorization(controller_.product_name, installed, package_version);

        if (choices_.firmware) {
            if (!compatible) {
                return fail_with_box(
                    "This firmware version cannot be used to update this mount.\nPlease use "
                    "another version.");
            }
            if (is_downgrade && !controller_.downgrade_allowed) {
                return fail_with_box(
                    "The firmware installed in the mount cannot be downgraded\nto version " +
                    package_version_text + ". Please use another version.");
            }
        }

        make_backup_copy_ = true;
        if (controller_.backup_running) {
            say(color_red, "Backup software running. Starting update.");
            make_backup_copy_ = false;
        } else if (is_upgrade) {
            say(color_green,
                version_text("Software version %d.%d.%d running. Starting update.", installed));
        } else {
            say(color_red, version_text("Software version %d.%d.%d running.", installed));
            if (choices_.firmware &&
                platform::message_box("The control box firmware has a version number\ngreater "
                                      "or equal to this update. Proceed anyway?",
                                      "Warning", platform::MessageButtons::YesNo) !=
                    platform::MessageAnswer::Yes) {
                return fail();
            }
            make_backup_copy_ = false;
            say(color_green, "Starting update.");
        }
        return go_on;
    }

    // The package's install list and the ticked data files: what is missing,
    // then the firmware files whose md5 differs, and the progress total.
    phase_result choose_files() {
        progress_.base = 0.0;
        progress_.current = 0.0;
        progress_.step = 0.0;

        bool all_present = true;
        if (choices_.firmware) {
            load_.firmware_files = read_install_file_list("filelist.txt", &all_present);
        }
        if (!check_files_to_send(all_present, choices_, outcome_.data_ticked, load_.data_sizes)) {
            return fail();
        }

        say(color_black, "Checking files");
        load_.firmware_files =
            select_files_to_install(firmware_version_to_string(controller_.installed),
                                    controller_.product_tag, load_.firmware_files, false);

        load_.total_bytes = finishing_share_bytes;
        for (const install_files& file : load_.firmware_files) load_.total_bytes += file.size;
        for (std::int32_t size : load_.data_sizes) load_.total_bytes += size;
        progress_.total = static_cast<double>(load_.total_bytes) / 1024.0;
        return go_on;
    }

    // The controller rotates its logs daily from now on; its answer decides nothing.
    phase_result rotate_logs() {
        if (!run_remote_command(log_rotation_script, status_, shell_timeout_ms)) {
            run_remote_command(log_rotation_script, status_, shell_timeout_ms);
        }
        return go_on;
    }

    phase_result send_firmware() {
        say(color_blue, "updating firmware...");
        for (const install_files& file : load_.firmware_files) {
            progress_.step = share_of(file.size);
            if (!send_package_file(controller_.stream_allowed, package_file_name, package_key(),
                                   file.entry, file.destination, file.permission, status_,
                                   progress_, controller_.old_protocol)) {
                return fail(color_red, download_error_text);
            }
            advance_base();
        }
        return go_on;
    }

    // Puts the new controller program and its md5 file in place.
    phase_result install_program() {
        const bool rm_failed =
            controller_.installed <= location_file_until && !shell("rm -f /location.dat");
        if (make_backup_copy_) shell("cp /belvekem/belvekem /belvekem/belvekem.backup");
        if (shell("mv -f /belvekem/belvekem.new /belvekem/belvekem")) {
            shell("mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5");
            return go_on;
        }
        if (link_.rs232) return install_on_console(rm_failed);
        // The new program may not be in place: a reboot would bring back the
        // old one and the run would claim success.
        return fail(color_red, "Fatal error: unable to finalize transfer. Please retry.");
    }

    phase_result send_data_files() {
        for (int i = 0; i < data_item_count; ++i) {
            if (!outcome_.data_ticked[i]) continue;
            progress_.step = share_of(load_.data_sizes[i]);
            say(color_blue, data_items[i].step_title);
            if (!send_local_file(controller_.stream_allowed, data_items[i].local_file,
                                 data_items[i].controller_path, "", status_, progress_,
                                 controller_.old_protocol)) {
                return fail(color_red, download_error_text);
            }
            if (i == utc_item && controller_.installed >= reload_time_from) {
                send_text("#:reloadti#", command_timeout_ms);
            }
            advance_base();
        }
        purge_input();
        return go_on;
    }

    // Dates the new program and runs the controller's installation script.
    phase_result finish_installation() {
        const std::string touch_command = make_touch_command();
        progress_.step = share_of(finishing_share_bytes);
        if (shell("chmod a+wx /belvekem/belvekem")) {
            shell(touch_command);
            shell("chmod a+wx /root/installssh");
            shell("cd /root");
            shell("/root/installssh", install_script_timeout_ms);
        } else if (link_.rs232) {
            finish_on_console(touch_command);
        }
        show_progress(progress_.base + installed_fraction * progress_.step);
        return go_on;
    }

    phase_result reboot() {
        say(color_black, "Update completed. Rebooting...\n");
        if (send_reboot_command_) send_text("#:reboot##:reboot##:reboot#", command_timeout_ms);
        platform::sleep_ms(after_reboot_command_ms);
        close();
        return go_on;
    }

    // Polls until the main or the backup program answers again, the polls
    // run out or the user leaves.
    phase_result wait_for_controller() {
        return link_.rs232 ? wait_over_serial() : wait_over_lan();
    }

    // Without firmware the run ends here: an RS-232 controller goes back to
    // its start speed.
    phase_result switch_speed_back() {
        close();
        if (link_.rs232) {
            link_.speed =
                find_controller_and_set_speed(link_.port_name.c_str(), start_bps, status_);
        }
        progress_.step = share_of(finishing_share_bytes);
        show_progress(progress_.base + progress_.step);
        if (link_.speed == 0 || link_.speed == start_bps) {
            say(color_green, "Transfer successfully accomplished.\n");
        } else {
            say(color_red, "Transfer completed, cannot switch back comm speed to 9600 bps.\n");
        }
        return complete();
    }

  private:
    const update_choices& choices_;
    platform::ClientSocket* socket_;
    TextReceiver& status_;
    ProgressUpdate& progress_;
    update_outcome outcome_;

    link_state link_;
    controller_facts controller_;
    // Decided by the package check: the installation keeps a copy of the
    // program it replaces.
    bool make_backup_copy_ = true;
    run_load load_;
    // Cleared when the second fallback has typed the reboot on the console.
    bool send_reboot_command_ = true;

    // Up to four attempts; false when none connected or the user quit.
    bool connect_lan() {
        for (int attempt = 0; attempt < lan_attempts; ++attempt) {
            bool connected = false;
            try {
                connected = open(connect_port_timeout_ms, 0);
            } catch (...) {
                connected = false;
            }
            if (connected) return true;
            for (int i = 0; i < lan_retry_pauses; ++i) {
                platform::sleep_ms(lan_retry_pause_ms);
                platform::process_messages();
            }
            if (exit_allowed) return false;
        }
        return false;
    }

    // The controller's shell did not answer the program move: type the
    // installation on its console, restart the controller program and find
    // it again.
    phase_result install_on_console(bool rm_failed) {
        enter_console(first_console_switch_ms);
        type_line("root\n", login_line_pause_ms);
        type_line(platform::root_password() + "\n", login_line_pause_ms);
        for (const char* line : {"mv -f /belvekem/belvekem.new /belvekem/belvekem\n\n",
                                 "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5\n\n",
                                 "chmod a+wx /belvekem/belvekem\n\n"}) {
            type_line(line, typed_line_pause_ms);
            type_line(line, typed_line_pause_ms);
        }
        if (rm_failed) {
            type_line("rm -f /location.dat\n\n", typed_line_pause_ms);
            type_line("rm -f /location.dat\n\n", typed_line_pause_ms);
        }
        type_line("init 3\n", program_restart_ms);
        close();
        link_.speed = find_controller_and_set_speed(link_.port_name.c_str(), link_.speed, status_);
        if (link_.speed < 0) return fail();
        if (!open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_.speed))) {
            return fail(color_red, "Fatal error: cannot re-open COM port\n");
        }
        say(color_black, "Communication OK at " + std::to_string(link_.speed) + " bps\n");
        return go_on;
    }

    // The shell did not answer the chmod: date and reboot typed on the
    // console; the installation script is not run.
    void finish_on_console(const std::string& touch_command) {
        enter_console(second_console_switch_ms);
        type_line("root\n" + platform::root_password() + "\n", typed_line_pause_ms);
        type_line("chmod a+wx /belvekem/belvekem\n", typed_line_pause_ms);
        send_text(touch_command.c_str(), command_timeout_ms);
        type_line("\n", typed_line_pause_ms);
        type_line("reboot\n", typed_line_pause_ms);
        send_reboot_command_ = false;
    }

    update_ending wait_over_serial() {
        platform::sleep_ms(before_wait_ms);
        open(after_reboot_port_timeout_ms, after_reboot_bps);
        start_wait_progress();
        const std::uint32_t start = platform::tick_count();
        for (int poll = 0; poll < wait_polls; ++poll) {
            // An adapter that went away during the reboot may be back.
            if (!serial_port_is_open()) {
                close();
                open(after_reboot_port_timeout_ms, after_reboot_bps);
            }
            if (const auto ending = ending_for(reply_to("#:argv0#", true))) return *ending;
            say(color_black, "Waiting...\n");
            show_wait_progress(start);
            // Everything was sent and installed: a confirmed exit ends the
            // wait, and lets go of the port for a program started again.
            if (exit_allowed) return quit();
        }
        return silent();
    }

    update_ending wait_over_lan() {
        platform::sleep_ms(before_wait_ms);
        start_wait_progress();
        for (int i = 0; i < lan_reboot_pauses; ++i) {
            platform::sleep_ms(lan_reboot_pause_ms);
            if (pump_and_check_exit()) return quit();
        }
        const std::uint32_t start = platform::tick_count();
        for (int poll = 0; poll < wait_polls; ++poll) {
            if (pump_and_check_exit()) return quit();
            platform::sleep_ms(lan_poll_pause_ms);
            if (pump_and_check_exit()) return quit();
            platform::sleep_ms(lan_poll_pause_ms);
            if (open(after_reboot_port_timeout_ms, 0)) {
                platform::sleep_ms(lan_connected_settle_ms);
                purge_input();
                send_text("#:argv0#", command_timeout_ms);
                platform::process_messages();
                const std::string reply = read_one_reply();
                platform::process_messages();
                if (const auto ending = ending_for(reply)) return *ending;
                platform::sleep_ms(lan_undecided_pause_ms);
                close();
            }
            say(color_black, "Waiting...\n");
            show_wait_progress(start);
        }
        return silent();
    }

    // Pumps messages; true when the user has confirmed the exit meanwhile.
    bool pump_and_check_exit() {
        platform::process_messages();
        return exit_allowed;
    }

    // The ending for an answer to ":argv0#" after the reboot, if it decides one.
    std::optional<update_ending> ending_for(const std::string& reply) {
        if (reply == main_program_reply) {
            show_progress(1.0);
            say(color_green, "Transfer successfully accomplished.\n");
            return complete();
        }
        if (reply == backup_program_reply) {
            show_progress(1.0);
            say(color_red, std::string(backup_running_text) + "\n");
            return backup_ending();
        }
        return std::nullopt;
    }

    // Prepares the bar for the wait: the start of the wait, then a fresh scale.
    void start_wait_progress() {
        show_progress(progress_.base + wait_start_fraction * progress_.step);
        progress_.base = 0.0;
        progress_.current = 0.0;
        progress_.step = 1.0;
    }

    void show_wait_progress(std::uint32_t start) {
        show_progress(static_cast<double>(platform::tick_count() - start) / full_bar_ms);
    }

    bool open(std::uint32_t port_timeout_ms, std::uint32_t bps) {
        const int tcp_port = bps == 0 ? command_tcp_port : unused_tcp_port;
        link_.open = open_link(link_.port_name.c_str(), port_timeout_ms, bps, socket_, tcp_port);
        return link_.open;
    }

    void close() {
        close_link();
        link_.open = false;
    }

    std::string read_one_reply() {
        char reply[reply_max_bytes + 1];
        read_reply(reply, '#', reply_max_bytes, command_timeout_ms);
        return reply;
    }

    std::string reply_to(const char* command, bool purge_before) {
        if (purge_before) purge_input();
        send_text(command, command_timeout_ms);
        return read_one_reply();
    }

    // A shell step: a second try only when the first got no answer.
    bool shell(const std::string& command, std::uint32_t timeout_ms = shell_timeout_ms) {
        return run_remote_command(command.c_str(), status_, timeout_ms) ||
               run_remote_command(command.c_str(), status_, timeout_ms);
    }

    void type_line(const std::string& line, std::uint32_t pause_ms) {
        send_text(line.c_str(), command_timeout_ms);
        platform::sleep_ms(pause_ms);
    }

    // Switches the controller to its serial console and opens the link at
    // the console's speed.
    void enter_console(std::uint32_t settle_ms) {
        send_text("#:TERMINAL#", command_timeout_ms);
        platform::sleep_ms(settle_ms);
        close();
        platform::sleep_ms(settle_ms);
        open(console_port_timeout_ms, console_bps);
        platform::sleep_ms(console_open_settle_ms);
    }

    void say(TColor color, const std::string& text) {
        status_.SetColor(color);
        status_.SetText(text);
    }

    double share_of(std::int64_t bytes) const {
        return static_cast<double>(bytes) / static_cast<double>(load_.total_bytes);
    }

    void advance_base() { progress_.base = std::min(progress_.base + progress_.step, 1.0); }

    // Shows a fraction of the whole run, limited to 0..1.
    void show_progress(double fraction) {
        progress_.current = std::clamp(fraction, 0.0, 1.0);
        progress_.Update(progress_.current, progress_.total * progress_.current, progress_.total);
    }

    update_ending fail(TColor color, const std::string& text) {
        say(color, text);
        return fail();
    }

    update_ending fail() {
        if (link_.open) close();
        return update_ending::failure;
    }

    update_ending fail_with_box(const std::string& text) {
        platform::message_box(text, "Error", platform::MessageButtons::Ok);
        return fail();
    }

    update_ending quit() {
        close();
        return update_ending::quit;
    }

    update_ending complete() {
        platform::message_box(update_completed_text, update_completed_caption,
                              platform::MessageButtons::Ok);
        close();
        exit_allowed = true;
        return update_ending::completion;
    }

    update_ending backup_ending() {
        platform::message_box(backup_running_text, "Error", platform::MessageButtons::Ok);
        close();
        exit_allowed = true;
        return update_ending::backup;
    }

    update_ending silent() {
        close();
        return update_ending::silent;
    }
};

}  // namespace

update_outcome run_normal_update(const update_choices& choices,
                                 platform::ClientSocket* command_socket, TextReceiver& status,
                                 ProgressUpdate& progress) {
    // The phases in the order the user sees them. Without the firmware item
    // the run sends only the data files and then switches an RS-232
    // controller back to its start speed.
    constexpr normal_update_run::phase with_firmware[] = {
        &normal_update_run::connect,
        &normal_update_run::identify,
        &normal_update_run::check_package,
        &normal_update_run::choose_files,
        &normal_update_run::rotate_logs,
        &normal_update_run::send_firmware,
        &normal_update_run::install_program,
        &normal_update_run::send_data_files,
        &normal_update_run::finish_installation,
        &normal_update_run::reboot,
        &normal_update_run::wait_for_controller,
    };
    constexpr normal_update_run::phase data_files_only[] = {
        &normal_update_run::connect,           &normal_update_run::identify,
        &normal_update_run::check_package,     &normal_update_run::choose_files,
        &normal_update_run::rotate_logs,       &normal_update_run::send_data_files,
        &normal_update_run::switch_speed_back,
    };
    normal_update_run run(choices, command_socket, status, progress);
    return run.go_through(choices.firmware
                              ? std::span<const normal_update_run::phase>(with_firmware)
                              : data_files_only);
}
