#include "update/normal_update.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "link/controller_speed.h"
#include "link/filepacker_reader.h"
#include "link/stream_upload.h"
#include "platform/dialogs.h"
#include "platform/file_info.h"
#include "text/text_helpers.h"
#include "update/console_fallbacks.h"
#include "update/firmware_version.h"
#include "update/package_version.h"
#include "update/run_waits.h"
#include "update/update_run_base.h"
#include "update/upgrade_authorization.h"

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

// The last item of the speed box.
constexpr int last_speed_index = 7;
// How much of the finishing share the bar shows at the start of the wait.
constexpr double wait_start_fraction = 0.4;
constexpr std::uint32_t install_script_timeout_ms = 20000;
// Connection attempts over the LAN.
constexpr int lan_attempts = 4;

// Reboot and the wait for the controller.
constexpr std::uint32_t after_reboot_command_ms = 500;
constexpr std::uint32_t before_wait_ms = 500;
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
constexpr const char* reopen_error_text = "Fatal error: cannot re-open COM port\n";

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

class normal_update_run : public update_run_base {
  public:
    normal_update_run(const update_choices& choices, SocketProvider& sockets, TextReceiver& status,
                      ProgressUpdate& progress)
        : update_run_base(choices, sockets, status, progress) {}

    // Finds the controller on the chosen port (at the wanted speed) or
    // address and opens the link.
    phase_result connect() {
        const phase_result started = start("Starting update\n");
        if (started.ended()) return started;
        if (link_.rs232() && !link_.find_controller(wanted_bps())) return endings_.fail();

        status_.SetText("Connecting...\n");
        if (link_.rs232()) {
            if (!link_.open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_.speed()))) {
                return endings_.fail(reopen_error_text);
            }
        } else if (!connect_lan()) {
            if (run_wait::exit_confirmed()) return endings_.quit();
            return endings_.fail("Fatal error: cannot connect to socket\n");
        }
        if (run_wait::exit_confirmed()) return endings_.quit();
        say(color_black, communication_ok_text());
        return go_on;
    }

    // Asks the controller which program and firmware run, and what it is.
    phase_result identify() {
        link_.reply_to("!#");
        controller_.backup_running = link_.reply_to("#:argv0#", true) != main_program_reply;
        controller_.installed =
            parse_firmware_version(without_blanks(link_.reply_to("#:GVN#", true)).c_str());
        const firmware_version& installed = controller_.installed;

        if (!link_.rs232() && ((installed.major == 1 && installed < lan_minimum_1) ||
                               (installed.major == 2 && installed < lan_minimum_2))) {
            return endings_.fail_with_box(
                "The installed firmware version does not support upgrade via LAN connection. "
                "Retry with the RS232 connection.");
        }

        controller_.product_tag = "PRE2012";
        if (installed >= product_queries_from) {
            controller_.product_tag = string_before_any_of(link_.reply_to("#:GVZ#"), "#");
            controller_.old_protocol = false;
            const std::string ask = version_text("#:DOWNASK%d.%d.%d#", package_version);
            controller_.downgrade_allowed = link_.reply_to(ask, true).compare(0, 3, "yes") == 0;
            if (installed >= stream_from) controller_.stream_allowed = true;
        }
        controller_.product_name = product_name_of(link_.reply_to("#:GVP#", true));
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
                return endings_.fail_with_box(
                    "This firmware version cannot be used to update this mount.\nPlease use "
                    "another version.");
            }
            if (is_downgrade && !controller_.downgrade_allowed) {
                return endings_.fail_with_box(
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
                return endings_.fail();
            }
            make_backup_copy_ = false;
            say(color_green, "Starting update.");
        }
        return go_on;
    }

    // The md5 sums are asked for in the way the installed firmware knows.
    phase_result choose_files() {
        return choose_files_to_send(firmware_version_to_string(controller_.installed),
                                    controller_.product_tag, false);
    }

    // The controller rotates its logs daily from now on; its answer decides nothing.
    phase_result rotate_logs() {
        link_.shell(log_rotation_script);
        return go_on;
    }

    phase_result send_firmware() {
        return send_firmware_files([this](const install_files& file) {
            return send_package_file(controller_.stream_allowed, package_file_name, package_key(),
                                     file.entry, file.destination, file.permission, status_,
                                     progress_.gauge(), controller_.old_protocol);
        });
    }

    // Puts the new controller program and its md5 file in place.
    phase_result install_program() {
        const bool rm_failed =
            controller_.installed <= location_file_until && !link_.shell("rm -f /location.dat");
        if (make_backup_copy_) link_.shell("cp /belvekem/belvekem /belvekem/belvekem.backup");
        if (link_.shell("mv -f /belvekem/belvekem.new /belvekem/belvekem")) {
            link_.shell("mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5");
            return go_on;
        }
        if (link_.rs232()) return install_on_console_and_reconnect(rm_failed);
        // The new program may not be in place: a reboot would bring back the
        // old one and the run would claim success.
        return endings_.fail(finalize_error_text);
    }

    phase_result send_data_files() {
        const phase_result sent = send_ticked_data_files([this](int item) {
            if (!send_local_file(controller_.stream_allowed, data_items[item].local_file,
                                 data_items[item].controller_path, "", status_, progress_.gauge(),
                                 controller_.old_protocol)) {
                return false;
            }
            if (item == utc_item && controller_.installed >= reload_time_from) {
                link_.send("#:reloadti#");
            }
            return true;
        });
        if (!sent.ended()) link_.purge();
        return sent;
    }

    // Dates the new program and runs the controller's installation script.
    phase_result finish_installation() {
        const std::string touch_command = make_touch_command();
        progress_.set_step_bytes(finishing_share_bytes);
        if (link_.shell("chmod a+wx /belvekem/belvekem")) {
            link_.shell(touch_command);
            link_.shell("chmod a+wx /root/installssh");
            link_.shell("cd /root");
            link_.shell("/root/installssh", install_script_timeout_ms);
        } else if (link_.rs232()) {
            finish_on_console(link_, touch_command);
            send_reboot_command_ = false;
        }
        progress_.show_within_step(installed_fraction);
        return go_on;
    }

    phase_result reboot() {
        say(color_black, "Update completed. Rebooting...\n");
        if (send_reboot_command_) link_.send("#:reboot##:reboot##:reboot#");
        if (run_wait::exit_during_pause(after_reboot_command_ms)) return endings_.quit();
        link_.close();
        return go_on;
    }

    // Polls until the main or the backup program answers again, the polls
    // run out or the user leaves.
    phase_result wait_for_controller() {
        return link_.rs232() ? wait_over_serial() : wait_over_lan();
    }

    // Without firmware the run ends here: an RS-232 controller goes back to
    // its start speed.
    phase_result switch_speed_back() {
        link_.close();
        if (link_.rs232()) link_.find_controller(start_bps);
        progress_.set_step_bytes(finishing_share_bytes);
        progress_.show_within_step(1.0);
        if (link_.speed() == 0 || link_.speed() == start_bps) return endings_.accomplished();
        say(color_red, "Transfer completed, cannot switch back comm speed to 9600 bps.\n");
        return endings_.complete();
    }

  private:
    controller_facts controller_;
    // Decided by the package check: the installation keeps a copy of the
    // program it replaces.
    bool make_backup_copy_ = true;
    // Cleared when the second fallback has typed the reboot on the console.
    bool send_reboot_command_ = true;

    // The speed box's entry of the speed table; the start speed without a
    // valid selection.
    std::int32_t wanted_bps() const {
        const int index = choices_.speed_index;
        if (index >= 0 && index <= last_speed_index && bps_table[index] >= 0) {
            return bps_table[index];
        }
        return start_bps;
    }

    std::string communication_ok_text() const {
        if (link_.speed() > 0) {
            return "Communication OK at " + std::to_string(link_.speed()) + " bps\n";
        }
        return "Communication OK\n";
    }

    // Up to four attempts; false when none connected or the user quit.
    bool connect_lan() {
        for (int attempt = 0; attempt < lan_attempts; ++attempt) {
            bool connected = false;
            try {
                connected = link_.open(connect_port_timeout_ms, 0);
            } catch (...) {
                connected = false;
            }
            if (connected) return true;
            if (run_wait::exit_between_attempts()) return false;
        }
        return false;
    }

    // The controller's shell did not answer the program move: the
    // installation is typed on its console, the controller program restarts,
    // and the run finds it again.
    phase_result install_on_console_and_reconnect(bool rm_failed) {
        if (!install_on_console(link_, rm_failed)) return endings_.quit();
        if (!link_.find_controller(link_.speed())) return endings_.fail();
        if (!link_.open(connect_port_timeout_ms, static_cast<std::uint32_t>(link_.speed()))) {
            return endings_.fail(reopen_error_text);
        }
        say(color_black, communication_ok_text());
        return go_on;
    }

    update_ending wait_over_serial() {
        if (run_wait::exit_during_pause(before_wait_ms)) return endings_.quit();
        link_.open(after_reboot_port_timeout_ms, start_bps);
        start_wait_progress();
        const std::uint32_t start = run_wait::now_ms();
        for (int poll = 0; poll < wait_polls; ++poll) {
            // An adapter that went away during the reboot may be back.
            if (!link_.serial_port_open()) {
                link_.close();
                link_.open(after_reboot_port_timeout_ms, start_bps);
            }
            if (const auto ending = ending_for(link_.reply_to("#:argv0#", true))) return *ending;
            say(color_black, "Waiting...\n");
            progress_.show_time(start, full_bar_ms);
            // Everything was sent and installed: a confirmed exit ends the
            // wait, and lets go of the port for a program started again.
            if (run_wait::exit_confirmed()) return endings_.quit();
        }
        return endings_.not_back_after_reboot();
    }

    update_ending wait_over_lan() {
        if (run_wait::exit_during_pause(before_wait_ms)) return endings_.quit();
        start_wait_progress();
        for (int i = 0; i < lan_reboot_pauses; ++i) {
            if (run_wait::exit_during_pause(lan_reboot_pause_ms)) return endings_.quit();
        }
        const std::uint32_t start = run_wait::now_ms();
        for (int poll = 0; poll < wait_polls; ++poll) {
            for (int pass = 0; pass < 2; ++pass) {
                if (run_wait::exit_during_pause(lan_poll_pause_ms)) return endings_.quit();
            }
            if (link_.open(after_reboot_port_timeout_ms, 0)) {
                if (run_wait::exit_during_pause(lan_connected_settle_ms)) return endings_.quit();
                if (const auto ending = ending_for(ask_program_over_lan())) return *ending;
                if (run_wait::exit_during_pause(lan_undecided_pause_ms)) return endings_.quit();
                link_.close();
            }
            say(color_black, "Waiting...\n");
            progress_.show_time(start, full_bar_ms);
        }
        return endings_.not_back_after_reboot();
    }

    // Asks the freshly connected controller which program runs; the window
    // is serviced on each side of the wait for the reply.
    std::string ask_program_over_lan() {
        link_.purge();
        link_.send("#:argv0#");
        run_wait::service_window();
        const std::string reply = link_.read_one_reply();
        run_wait::service_window();
        return reply;
    }

    // The ending for an answer to ":argv0#" after the reboot, if it decides one.
    std::optional<update_ending> ending_for(const std::string& reply) {
        if (reply == main_program_reply) {
            progress_.show(1.0);
            return endings_.accomplished();
        }
        if (reply == backup_program_reply) {
            progress_.show(1.0);
            return endings_.backup();
        }
        return std::nullopt;
    }

    // Shows the start of the wait, then a fresh scale for the wait itself.
    void start_wait_progress() {
        progress_.show_within_step(wait_start_fraction);
        progress_.start_new_scale();
    }
};

}  // namespace

update_outcome run_normal_update(const update_choices& choices, SocketProvider& sockets,
                                 TextReceiver& status, ProgressUpdate& progress) {
    // The phases in the order the user sees them. Without the firmware item
    // the run sends only the data files and then switches an RS-232
    // controller back to its start speed.
    using run = normal_update_run;
    constexpr run_phase<run> with_firmware[] = {
        &run::connect,
        &run::identify,
        &run::check_package,
        &run::choose_files,
        &run::rotate_logs,
        &run::send_firmware,
        &run::install_program,
        &run::send_data_files,
        &run::finish_installation,
        &run::reboot,
        &run::wait_for_controller,
    };
    constexpr run_phase<run> data_files_only[] = {
        &run::connect,     &run::identify,        &run::check_package,     &run::choose_files,
        &run::rotate_logs, &run::send_data_files, &run::switch_speed_back,
    };
    const std::span<const run_phase<run>> phases =
        choices.firmware ? std::span<const run_phase<run>>(with_firmware) : data_files_only;
    normal_update_run normal_run(choices, sockets, status, progress);
    return normal_run.outcome(go_through(normal_run, phases));
}
