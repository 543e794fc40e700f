#include "update/low_level_update.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "link/command_channel_upload.h"
#include "link/filepacker_reader.h"
#include "platform/settings.h"
#include "text/text_helpers.h"
#include "update/run_waits.h"
#include "update/update_run_base.h"

namespace {

// The limit of the channel search, and of the reconnection after the reboot.
constexpr std::uint32_t search_limit_ms = 120000;

constexpr const char* configuration_path = "/belvekem/belvekem.conf";

struct shell_step {
    const char* command;
    bool must_succeed;  // a "mv": the new program has to be in place
};

constexpr std::array<shell_step, 7> shell_steps = {{
    {"mv -f /belvekem/belvekem.new /belvekem/belvekem", true},
    {"mv -f /belvekem/belvekem.md5.new /belvekem/belvekem.md5", true},
    {"chmod a+wx /belvekem/belvekem", false},
    {"mv -f /belvekem/tqemergency.new /belvekem/tqemergency", true},
    {"chmod a+wx /belvekem/tqemergency", false},
    {"mv -f /belvekem/paralleloff.new /belvekem/paralleloff", true},
    {"chmod a+wx /belvekem/paralleloff", false},
}};

class low_level_run : public update_run_base {
  public:
    low_level_run(const update_choices& choices, const factory_config_settings& factory,
                  SocketProvider& sockets, const std::function<void()>& replace_sockets,
                  TextReceiver& status, ProgressUpdate& progress)
        : update_run_base(choices, sockets, status, progress),
          factory_(factory),
          replace_sockets_(replace_sockets) {}

    phase_result connect() { return start("Starting update - please switch on the mount\n"); }

    // Until the low-level program answers, for at most two minutes.
    phase_result find_low_level_program() {
        if (search()) return go_on;
        if (run_wait::exit_confirmed()) return endings_.quit();
        return endings_.fail("Fatal error: unable to connect\n");
    }

    // Over RS-232 the low-level program is asked for its fast speed; on
    // either link a confirmed exit ends the run here.
    phase_result switch_speed() {
        if (link_.rs232() && !raise_speed()) {
            return endings_.fail("Fatal error: unable to reconnect at new speed\n");
        }
        if (run_wait::exit_confirmed()) return endings_.quit();
        say(color_black, "Communication OK");
        return go_on;
    }

    // The product tag, which filters the install list; no answer is the empty tag.
    phase_result identify() {
        if (!link_.rs232()) link_.reply_to(":system0init 4#");
        product_tag_ = string_before_any_of(link_.reply_to("#:GVZ#"), "#");
        return go_on;
    }

    // The version is not known here: the md5 sums are asked for through the shell.
    phase_result choose_files() { return choose_files_to_send("", product_tag_, true); }

    phase_result send_firmware() {
        return send_firmware_files([this](const install_files& file) {
            return downlem_package_file(package_file_name, package_key(), file.entry,
                                        file.destination, file.permission, status_,
                                        progress_.gauge());
        });
    }

    // Puts the new programs in place; a move without an answer ends the run.
    phase_result install_programs() {
        for (const shell_step& step : shell_steps) {
            if (!link_.shell(step.command) && step.must_succeed) {
                return endings_.fail(finalize_error_text);
            }
        }
        return go_on;
    }

    phase_result send_data_files() {
        return send_ticked_data_files([this](int item) {
            return downlem_local_file(data_items[item].local_file, data_items[item].controller_path,
                                      "", status_, progress_.gauge());
        });
    }

    // The steps from here on move the bar within the finishing share; the
    // configuration upload, when the factory dialog asked for it, reports in it.
    phase_result send_factory_configuration() {
        constexpr std::uint32_t before_configuration_ms = 5000;
        progress_.set_step_bytes(finishing_share_bytes);
        if (!factory_.reset_configuration) return go_on;
        say(color_blue, "uploading factory settings...");
        if (run_wait::exit_during_pause(before_configuration_ms)) return endings_.quit();
        if (!downlem_package_file(package_file_name, package_key(), factory_.configuration_file,
                                  configuration_path, "", status_, progress_.gauge())) {
            return endings_.fail("Fatal error: unable to reset configuration. Please retry.");
        }
        return go_on;
    }

    phase_result reboot() {
        progress_.show_within_step(installed_fraction);
        say(color_black, "Update completed. Rebooting...\n");
        // The second is sent whatever the first gave.
        link_.shell_once("shutdown -r now");
        link_.shell_once("shutdown -r now");
        link_.close();
        replace_socket_components();
        return go_on;
    }

    // Probes the controller program every ten seconds, on a fresh link each
    // time, until it answers; no attempt starts once two minutes have passed.
    phase_result wait_for_controller() {
        constexpr std::uint32_t reconnection_spacing_ms = 10000;
        const std::uint32_t start = run_wait::now_ms();
        for (;;) {
            link_.open(connect_port_timeout_ms, start_bps);
            const std::uint32_t attempt_start = run_wait::now_ms();
            const probe_result probed = link_.is_open() ? probe() : probe_result::unanswered;
            if (probed == probe_result::left) return endings_.quit();
            if (probed == probe_result::answered) {
                progress_.show_within_step(1.0);
                return endings_.accomplished();
            }
            if (run_wait::ms_since(start) > search_limit_ms) {
                return endings_.not_back_after_reboot();
            }
            if (run_wait::exit_during_pause_until(attempt_start, reconnection_spacing_ms)) {
                return endings_.quit();
            }
        }
    }

  private:
    const factory_config_settings& factory_;
    const std::function<void()>& replace_sockets_;
    std::string product_tag_;

    // Sends the access code and ":GVN#" until the low-level program answers
    // "EM1#", for at most two minutes. The collected text lives across
    // attempts, so a reply split between two attempts still counts.
    bool search() {
        // The least time from the start of one attempt to the next.
        constexpr std::uint32_t search_spacing_ms = 500;
        const std::string unlock = ":" + platform::low_level_access_code() + "#:GVN#";
        const std::uint32_t start = run_wait::now_ms();
        std::string collected;
        for (;;) {
            if (!link_.is_open())
                link_.open(connect_port_timeout_ms, start_bps, low_level_tcp_port);
            const std::uint32_t attempt_start = run_wait::now_ms();
            if (link_.is_open() && unlocked(unlock, collected)) return true;
            if (run_wait::ms_since(start) > search_limit_ms) {
                link_.close_if_open();
                return false;
            }
            if (run_wait::exit_between_attempts() ||
                run_wait::exit_during_pause_until(attempt_start, search_spacing_ms)) {
                return false;
            }
        }
    }

    bool unlocked(const std::string& unlock, std::string& collected) {
        constexpr std::uint32_t after_access_code_ms = 50;
        link_.send(unlock);
        run_wait::pause(after_access_code_ms);
        const std::uint32_t reply_start = run_wait::now_ms();
        std::uint8_t byte = 0;
        while (link_.read_reply_byte(reply_start, byte)) {
            if (byte == ':') {
                collected.clear();
            } else if (byte == '#') {
                if (collected == "EM1") return true;
                collected.clear();
            } else {
                collected.push_back(static_cast<char>(byte));
            }
        }
        return false;
    }

    // False only when the line cannot be reopened after the switch; any
    // other outcome keeps the link at the start speed.
    bool raise_speed() {
        // ":SB0#" asks the low-level program for 115200 bps, whatever the
        // speed box holds, so both ends reopen at the speed the command names.
        constexpr std::uint32_t switched_bps = 115200;
        if (!link_.send(":SB0#")) return true;
        std::uint8_t byte = 0;
        if (!link_.read_byte(byte) || byte != '1') return true;
        link_.close();
        return link_.open(connect_port_timeout_ms, switched_bps);
    }

    void replace_socket_components() {
        if (replace_sockets_) replace_sockets_();
    }

    enum class probe_result { answered, unanswered, left };

    // One reconnection attempt on the open link: the probe, then its answer
    // within the reply time-out. The link is closed and the sockets replaced
    // afterwards, whatever came.
    probe_result probe() {
        constexpr std::uint32_t after_probe_ms = 500;
        link_.send("#\x06");
        probe_result result = probe_result::unanswered;
        if (run_wait::exit_during_pause(after_probe_ms)) {
            result = probe_result::left;
        } else {
            const std::uint32_t reply_start = run_wait::now_ms();
            std::uint8_t byte = 0;
            while (result == probe_result::unanswered && link_.read_reply_byte(reply_start, byte)) {
                if (byte == 'A' || byte == 'L' || byte == 'P') result = probe_result::answered;
            }
            // An exit confirmed during the read ends it, and the run.
            if (result == probe_result::unanswered && run_wait::exit_confirmed())
                result = probe_result::left;
        }
        link_.close();
        replace_socket_components();
        return result;
    }
};

}  // namespace

update_outcome run_low_level_update(const update_choices& choices,
                                    const factory_config_settings& factory, SocketProvider& sockets,
                                    const std::function<void()>& replace_sockets,
                                    TextReceiver& status, ProgressUpdate& progress) {
    // The phases in the order the user sees them. Without the firmware item
    // no firmware file and no shell step is sent.
    using run = low_level_run;
    constexpr run_phase<run> with_firmware[] = {
        &run::connect,          &run::find_low_level_program, &run::switch_speed,
        &run::identify,         &run::choose_files,           &run::send_firmware,
        &run::install_programs, &run::send_data_files,        &run::send_factory_configuration,
        &run::reboot,           &run::wait_for_controller,
    };
    constexpr run_phase<run> data_files_only[] = {
        &run::connect,
        &run::find_low_level_program,
        &run::switch_speed,
        &run::identify,
        &run::choose_files,
        &run::send_data_files,
        &run::send_factory_configuration,
        &run::reboot,
        &run::wait_for_controller,
    };
    const std::span<const run_phase<run>> phases =
        choices.firmware ? std::span<const run_phase<run>>(with_firmware) : data_files_only;
    low_level_run low_level(choices, factory, sockets, replace_sockets, status, progress);
    return low_level.outcome(go_through(low_level, phases));
}
