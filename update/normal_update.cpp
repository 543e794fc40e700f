#include "update/normal_update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
#include "update/exit_allowed.h"
#include "update/file_selection.h"
#include "update/firmware_version.h"
#include "update/package_version.h"
#include "text/text_helpers.h"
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

// Time-out of every command written and every reply read in the run.
constexpr std::uint32_t command_timeout_ms = 5000;
constexpr std::uint32_t reply_max_bytes = 256;
constexpr std::uint32_t connect_port_timeout_ms = 100;
// A serial open takes a TCP port it does not use.
constexpr int unused_tcp_port = 3491;
constexpr int command_tcp_port = 3490;
constexpr int lan_attempts = 4;
constexpr std::uint32_t shell_timeout_ms = 2000;
constexpr std::uint32_t install_script_timeout_ms = 20000;
constexpr std::int32_t start_bps = 9600;
constexpr std::int32_t finishing_share_bytes = 1024;
constexpr std::uint32_t console_bps = 57600;
constexpr std::uint32_t console_port_timeout_ms = 2000;
constexpr std::uint32_t after_reboot_bps = 9600;
constexpr std::uint32_t after_reboot_port_timeout_ms = 2000;
constexpr int wait_polls = 300;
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

class normal_update_run {
  public:
    normal_update_run(const update_choices& choices, platform::ClientSocket* socket,
                      TextReceiver& status, ProgressUpdate& progress)
        : choices_(choices), socket_(socket), status_(status), progress_(progress) {
        outcome_.data_ticked = choices.data_ticked;
    }

    update_outcome run() {
        outcome_.ending = first_half();
        return outcome_;
    }

  private:
    const update_choices& choices_;
    platform::ClientSocket* socket_;
    TextReceiver& status_;
    ProgressUpdate& progress_;
    update_outcome outcome_;

    bool rs232_ = true;
    std::string port_name_;
    std::int32_t link_speed_ = -1;
    bool link_open_ = false;
    firmware_version installed_;
    bool backup_running_ = false;
    bool is_upgrade_ = false;
    bool is_downgrade_ = false;
    bool compatible_ = true;
    bool downgrade_allowed_ = false;
    bool stream_allowed_ = false;
    bool old_protocol_ = true;
    bool make_backup_copy_ = true;
    std::string product_tag_;
    std::string product_name_;
    std::vector<install_files> files_to_send_;
    std::array<std::int32_t, data_item_count> data_sizes_{};
    std::int64_t total_bytes_ = 0;

    void say(TColor color, const std::string& text) {
        status_.SetColor(color);
        status_.SetText(text);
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

    bool open(std::uint32_t port_timeout_ms, std::uint32_t bps) {
        const int tcp_port = bps == 0 ? command_tcp_port : unused_tcp_port;
        link_open_ = open_link(port_name_.c_str(), port_timeout_ms, bps, socket_, tcp_port);
        return link_open_;
    }

    void close() {
        close_link();
        link_open_ = false;
    }

    // Shows a fraction of the whole run, limited to 0..1.
    void show_progress(double fraction) {
        progress_.current = std::clamp(fraction, 0.0, 1.0);
        progress_.Update(progress_.current, progress_.total * progress_.current, progress_.total);
    }

    void pump_messages() { platform::process_messages(); }

    update_ending fail(TColor color, const std::string& text) {
        say(color, text);
        return fail();
    }

    update_ending fail() {
        if (link_open_) close();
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

    update_ending first_half() {
        status_.Clear();
        status_.SetText("Starting update\n");
        rs232_ = choices_.rs232;

        if (rs232_) {
            // On this system a port is named by its device; only a missing
            // selection makes it invalid.
            if (!choices_.port || choices_.port->empty()) {
                return fail(color_red, "Fatal error: invalid COM port selected\n");
            }
            port_name_ = *choices_.port;
            std::int32_t wanted = start_bps;
            if (choices_.speed_index >= 0 && choices_.speed_index <= 7 &&
                bps_table[choices_.speed_index] >= 0) {
                wanted = bps_table[choices_.speed_index];
            }
            link_speed_ = find_controller_and_set_speed(port_name_.c_str(), wanted, status_);
            if (link_speed_ < 0) return fail();
        } else {
            link_speed_ = 0;
            port_name_ = choices_.address;
        }

        status_.SetText("Connecting...\n");
        if (rs232_) {
            if (!open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_speed_))) {
                return fail(color_red, "Fatal error: cannot re-open COM port\n");
            }
        } else if (!connect_lan()) {
            if (exit_allowed) return quit();
            return fail(color_red, "Fatal error: cannot connect to socket\n");
        }
        if (exit_allowed) return quit();

        if (link_speed_ > 0) {
            say(color_black, "Communication OK at " + std::to_string(link_speed_) + " bps\n");
        } else {
            say(color_black, "Communication OK\n");
        }

        identify();

        if (!rs232_ && ((installed_.major == 1 && installed_ < lan_minimum_1) ||
                        (installed_.major == 2 && installed_ < lan_minimum_2))) {
            return fail_with_box(
                "The installed firmware version does not support upgrade via LAN connection. "
                "Retry with the RS232 connection.");
        }

        product_tag_ = "PRE2012";
        if (installed_ >= product_queries_from) {
            product_tag_ = string_before_any_of(reply_to("#:GVZ#", false), "#");
        }

        if (installed_ < package_version) is_upgrade_ = true;
        is_downgrade_ = package_version < installed_;

        ask_controller();

        if (choices_.firmware) {
            if (!compatible_) {
                return fail_with_box(
                    "This firmware version cannot be used to update this mount.\nPlease use "
                    "another version.");
            }
            if (is_downgrade_ && !downgrade_allowed_) {
                return fail_with_box(
                    "The firmware installed in the mount cannot be downgraded\nto version " +
                    package_version_text + ". Please use another version.");
            }
        }

        make_backup_copy_ = true;
        if (backup_running_) {
            say(color_red, "Backup software running. Starting update.");
            make_backup_copy_ = false;
        } else if (is_upgrade_) {
            say(color_green,
                version_text("Software version %d.%d.%d running. Starting update.", installed_));
        } else {
            say(color_red, version_text("Software version %d.%d.%d running.", installed_));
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

        progress_.base = 0.0;
        progress_.current = 0.0;
        progress_.step = 0.0;

        bool all_present = true;
        if (choices_.firmware)
            files_to_send_ = read_install_file_list("filelist.txt", &all_present);

        if (!check_files_to_send(all_present, choices_, outcome_.data_ticked, data_sizes_)) {
            return fail();
        }

        say(color_black, "Checking files");
        files_to_send_ = select_files_to_install(firmware_version_to_string(installed_),
                                                 product_tag_, files_to_send_, false);

        if (!run_remote_command(log_rotation_script, status_, shell_timeout_ms)) {
            run_remote_command(log_rotation_script, status_, shell_timeout_ms);
        }

        total_bytes_ = finishing_share_bytes;
        for (const install_files& file : files_to_send_) total_bytes_ += file.size;
        for (std::int32_t size : data_sizes_) total_bytes_ += size;
        progress_.total = static_cast<double>(total_bytes_) / 1024.0;

        return second_half();
    }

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
            for (int i = 0; i < 40; ++i) {
                platform::sleep_ms(10);
                pump_messages();
            }
            if (exit_allowed) return false;
        }
        return false;
    }

    void identify() {
        reply_to("!#", false);
        backup_running_ = reply_to("#:argv0#", true) != main_program_reply;
        is_upgrade_ = backup_running_;
        installed_ = parse_firmware_version(without_blanks(reply_to("#:GVN#", true)).c_str());
    }

    void ask_controller() {
        compatible_ = true;
        downgrade_allowed_ = false;
        old_protocol_ = true;
        stream_allowed_ = false;
        if (installed_ >= product_queries_from) {
            old_protocol_ = false;
            const std::string ask = version_text("#:DOWNASK%d.%d.%d#", package_version);
            downgrade_allowed_ = reply_to(ask.c_str(), true).compare(0, 3, "yes") == 0;
            if (installed_ >= stream_from) stream_allowed_ = true;
        }
        product_name_ = product_name_of(reply_to("#:GVP#", true));
        compatible_ = check_upgrade_authorization(product_name_, installed_, package_version);
    }

    double share_of(std::int64_t bytes) const {
        return static_cast<double>(bytes) / static_cast<double>(total_bytes_);
    }

    void advance_base() { progress_.base = std::min(progress_.base + progress_.step, 1.0); }

    update_ending second_half() {
        bool rm_failed = false;
        if (choices_.firmware) {
            say(color_blue, "updating firmware...");
            for (const install_files& file : files_to_send_) {
                progress_.step = share_of(file.size);
                if (!send_package_file(stream_allowed_, package_file_name, package_key(),
                                       file.entry, file.destination, file.permission, status_,
                                       progress_, old_protocol_)) {
                    return fail(color_red, download_error_text);
                }
                advance_base();
            }
            if (installed_ <= location_file_until && !shell("rm -f /location.dat")) {
                rm_failed = true;
            }
            if (make_backup_copy_) shell("cp /belvekem/belvekem /belvekem/belvekem.backup");
            if (shell("mv -f /belvekem/belvekem.new /belvekem/belvekem")) {
                shell("mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5");
            } else if (rs232_) {
                if (const auto ending = first_terminal_fallback(rm_failed)) return *ending;
            } else {
                // The new program may not be in place: a reboot would bring
                // back the old one and the run would claim success.
                return fail(color_red, "Fatal error: unable to finalize transfer. Please retry.");
            }
        }

        for (int i = 0; i < data_item_count; ++i) {
            if (!outcome_.data_ticked[i]) continue;
            progress_.step = share_of(data_sizes_[i]);
            say(color_blue, data_items[i].step_title);
            if (!send_local_file(stream_allowed_, data_items[i].local_file,
                                 data_items[i].controller_path, "", status_, progress_,
                                 old_protocol_)) {
                return fail(color_red, download_error_text);
            }
            if (i == utc_item && installed_ >= reload_time_from) {
                send_text("#:reloadti#", command_timeout_ms);
            }
            advance_base();
        }

        purge_input();
        return choices_.firmware ? finish_and_reboot() : finish_without_firmware();
    }

    void type_line(const std::string& line, std::uint32_t pause_ms) {
        send_text(line.c_str(), command_timeout_ms);
        platform::sleep_ms(pause_ms);
    }

    // Switches the controller to its serial console and logs in as root.
    void enter_console(std::uint32_t settle_ms) {
        send_text("#:TERMINAL#", command_timeout_ms);
        platform::sleep_ms(settle_ms);
        close();
        platform::sleep_ms(settle_ms);
        open(console_port_timeout_ms, console_bps);
        platform::sleep_ms(500);
    }

    // The controller's shell did not answer the program move: type the
    // installation on its console, restart the controller program and
    // find it again. Gives the ending when the run cannot go on.
    std::optional<update_ending> first_terminal_fallback(bool rm_failed) {
        enter_console(1500);
        type_line("root\n", 1000);
        type_line(platform::root_password() + "\n", 1000);
        for (const char* line : {"mv -f /belvekem/belvekem.new /belvekem/belvekem\n\n",
                                 "mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5\n\n",
                                 "chmod a+wx /belvekem/belvekem\n\n"}) {
            type_line(line, 500);
            type_line(line, 500);
        }
        if (rm_failed) {
            type_line("rm -f /location.dat\n\n", 500);
            type_line("rm -f /location.dat\n\n", 500);
        }
        type_line("init 3\n", 30000);
        close();
        link_speed_ = find_controller_and_set_speed(port_name_.c_str(), link_speed_, status_);
        if (link_speed_ < 0) return fail();
        if (!open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_speed_))) {
            return fail(color_red, "Fatal error: cannot re-open COM port\n");
        }
        say(color_black, "Communication OK at " + std::to_string(link_speed_) + " bps\n");
        return std::nullopt;
    }

    update_ending finish_and_reboot() {
        bool send_reboot_command = true;
        const std::string touch_command = make_touch_command();
        progress_.step = share_of(finishing_share_bytes);
        if (shell("chmod a+wx /belvekem/belvekem")) {
            shell(touch_command);
            shell("chmod a+wx /root/installssh");
            shell("cd /root");
            shell("/root/installssh", install_script_timeout_ms);
        } else if (rs232_) {
            // Second fallback: date and reboot typed on the console; the
            // installation script is not run.
            enter_console(500);
            type_line("root\n" + platform::root_password() + "\n", 500);
            type_line("chmod a+wx /belvekem/belvekem\n", 500);
            send_text(touch_command.c_str(), command_timeout_ms);
            type_line("\n", 500);
            type_line("reboot\n", 500);
            send_reboot_command = false;
        }
        show_progress(progress_.base + 0.2 * progress_.step);
        say(color_black, "Update completed. Rebooting...\n");
        if (send_reboot_command) send_text("#:reboot##:reboot##:reboot#", command_timeout_ms);
        platform::sleep_ms(500);
        close();
        return rs232_ ? wait_over_serial() : wait_over_lan();
    }

    // Prepares the bar for the wait: the start of the wait, then a fresh scale.
    void start_wait_progress() {
        show_progress(progress_.base + 0.4 * progress_.step);
        progress_.base = 0.0;
        progress_.current = 0.0;
        progress_.step = 1.0;
    }

    void show_wait_progress(std::uint32_t start) {
        show_progress(static_cast<double>(platform::tick_count() - start) / full_bar_ms);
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

    update_ending wait_over_serial() {
        platform::sleep_ms(500);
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

    // Pumps messages; true when the user has confirmed the exit meanwhile.
    bool pump_and_check_exit() {
        pump_messages();
        return exit_allowed;
    }

    update_ending wait_over_lan() {
        platform::sleep_ms(500);
        start_wait_progress();
        for (int i = 0; i < 20; ++i) {
            platform::sleep_ms(1000);
            if (pump_and_check_exit()) return quit();
        }
        const std::uint32_t start = platform::tick_count();
        for (int poll = 0; poll < wait_polls; ++poll) {
            if (pump_and_check_exit()) return quit();
            platform::sleep_ms(1000);
            if (pump_and_check_exit()) return quit();
            platform::sleep_ms(1000);
            if (open(after_reboot_port_timeout_ms, 0)) {
                platform::sleep_ms(500);
                purge_input();
                send_text("#:argv0#", command_timeout_ms);
                pump_messages();
                const std::string reply = read_one_reply();
                pump_messages();
                if (const auto ending = ending_for(reply)) return *ending;
                platform::sleep_ms(500);
                close();
            }
            say(color_black, "Waiting...\n");
            show_wait_progress(start);
        }
        return silent();
    }

    update_ending finish_without_firmware() {
        close();
        if (rs232_) {
            link_speed_ = find_controller_and_set_speed(port_name_.c_str(), 9600, status_);
        }
        progress_.step = share_of(finishing_share_bytes);
        show_progress(progress_.base + progress_.step);
        if (link_speed_ == 0 || link_speed_ == 9600) {
            say(color_green, "Transfer successfully accomplished.\n");
        } else {
            say(color_red, "Transfer completed, cannot switch back comm speed to 9600 bps.\n");
        }
        return complete();
    }
};

}  // namespace

update_outcome run_normal_update(const update_choices& choices,
                                 platform::ClientSocket* command_socket, TextReceiver& status,
                                 ProgressUpdate& progress) {
    return normal_update_run(choices, command_socket, status, progress).run();
}
