#include "update/low_level_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/command_channel_upload.h"
#include "link/filepacker_reader.h"
#include "link/remote_shell.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "text/text_helpers.h"
#include "update/file_selection.h"
#include "update/install_list.h"

namespace {

constexpr std::uint32_t search_limit_ms = 120000;
constexpr std::uint32_t search_spacing_ms = 500;
constexpr std::uint32_t reconnection_spacing_ms = 10000;
// The step of the clock check that keeps attempts apart.
constexpr std::uint32_t spacing_check_ms = 1;
constexpr std::uint32_t open_timeout_ms = 100;
constexpr std::uint32_t command_timeout_ms = 5000;
constexpr std::uint32_t after_access_code_ms = 50;
constexpr std::uint32_t after_probe_ms = 500;
constexpr std::uint32_t shell_timeout_ms = 2000;
constexpr std::uint32_t before_configuration_ms = 5000;
// Between two attempts the window is serviced in short pauses.
constexpr int pumping_passes = 40;
constexpr std::uint32_t pumping_pause_ms = 10;
constexpr std::uint32_t reply_max_bytes = 256;
constexpr std::uint32_t start_bps = 9600;
// ":SB0#" asks the low-level program for 115200 bps, whatever the speed box
// holds, so both ends reopen at the speed the command names.
constexpr std::uint32_t switched_bps = 115200;
constexpr int low_level_tcp_port = 3493;
constexpr int controller_tcp_port = 3490;
// A serial open takes a TCP port it does not use.
constexpr int unused_tcp_port = 3491;
constexpr std::int32_t finishing_share_bytes = 1024;

constexpr const char* configuration_path = "/belvekem/belvekem.conf";
constexpr const char* finalize_error = "Fatal error: unable to finalize transfer. Please retry.";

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

class low_level_run {
  public:
    low_level_run(const update_choices& choices, const factory_config_settings& factory,
                  SocketProvider& sockets, const std::function<void()>& replace_sockets,
                  TextReceiver& status, ProgressUpdate& progress)
        : choices_(choices),
          factory_(factory),
          sockets_(sockets),
          replace_sockets_(replace_sockets),
          status_(status),
          progress_(progress) {
        outcome_.data_ticked = choices.data_ticked;
    }

    update_outcome run() {
        outcome_.ending = connect_and_update();
        return outcome_;
    }

  private:
    const update_choices& choices_;
    const factory_config_settings& factory_;
    SocketProvider& sockets_;
    const std::function<void()>& replace_sockets_;
    TextReceiver& status_;
    ProgressUpdate& progress_;
    update_outcome outcome_;

    std::string port_;
    bool link_open_ = false;
    std::vector<install_files> files_;
    std::array<std::int32_t, data_item_count> data_sizes_{};
    std::int32_t sum_ = 0;

    bool rs232() const { return choices_.rs232; }

    void say(TColor color, const std::string& text) {
        status_.SetColor(color);
        status_.SetText(text);
    }

    bool open(std::uint32_t bps, int tcp_port) {
        if (rs232()) {
            link_open_ = open_link(port_.c_str(), open_timeout_ms, bps, nullptr, unused_tcp_port);
        } else {
            link_open_ =
                open_link(port_.c_str(), open_timeout_ms, 0, sockets_.command_socket(), tcp_port);
        }
        return link_open_;
    }

    void close() {
        close_link();
        link_open_ = false;
    }

    std::string reply_to(const char* command) {
        send_text(command, command_timeout_ms);
        char reply[reply_max_bytes + 1];
        read_reply(reply, '#', reply_max_bytes, command_timeout_ms);
        return reply;
    }

    // A shell line, sent again when the first try gets no answer.
    bool shell(const char* command) {
        return run_remote_command(command, status_, shell_timeout_ms) ||
               run_remote_command(command, status_, shell_timeout_ms);
    }

    void wait_since(std::uint32_t start, std::uint32_t ms) {
        while (platform::tick_count() - start < ms) platform::sleep_ms(spacing_check_ms);
    }

    // A peer that never stops sending keeps a read going only up to the limit.
    bool read_before_limit(std::uint32_t start, std::uint8_t& byte) {
        return platform::tick_count() - start <= search_limit_ms &&
               read_byte_timeout(byte, command_timeout_ms);
    }

    void show_progress(double current) {
        progress_.current = current;
        progress_.Update(current, progress_.total * current, progress_.total);
    }

    void advance_base() { progress_.base = std::min(progress_.base + progress_.step, 1.0); }

    double share_of(std::int32_t bytes) const {
        return static_cast<double>(bytes) / static_cast<double>(sum_);
    }

    update_ending fail(const std::string& text) {
        say(color_red, text);
        return fail();
    }

    update_ending fail() {
        if (link_open_) close();
        return update_ending::failure;
    }

    update_ending quit() {
        if (link_open_) close();
        return update_ending::quit;
    }

    update_ending connect_and_update() {
        status_.Clear();
        status_.SetText("Starting update - please switch on the mount\n");
        if (rs232()) {
            // On this system a port is named by its device; only a missing
            // selection makes it invalid.
            if (!choices_.port || choices_.port->empty()) {
                return fail("Fatal error: invalid COM port selected\n");
            }
            port_ = *choices_.port;
        } else {
            port_ = choices_.address;
        }

        if (!find_low_level_program()) {
            if (exit_allowed) return quit();
            return fail("Fatal error: unable to connect\n");
        }
        if (rs232() && !switch_speed()) {
            return fail("Fatal error: unable to reconnect at new speed\n");
        }
        if (exit_allowed) return quit();
        say(color_black, "Communication OK");

        if (!rs232()) reply_to(":system0init 4#");
        const std::string tag = string_before_any_of(reply_to("#:GVZ#"), "#");

        progress_.base = 0.0;
        progress_.step = 0.0;
        progress_.current = 0.0;
        bool all_present = true;
        if (choices_.firmware) files_ = read_install_file_list("filelist.txt", &all_present);
        if (!check_files_to_send(all_present, choices_, outcome_.data_ticked, data_sizes_)) {
            return fail();
        }
        say(color_black, "Checking files");
        files_ = select_files_to_install("", tag, files_, true);

        sum_ = finishing_share_bytes;
        for (const install_files& file : files_) sum_ += file.size;
        for (std::int32_t size : data_sizes_) sum_ += size;
        progress_.total = static_cast<double>(sum_) / 1024.0;

        if (choices_.firmware) {
            if (const auto ending = send_firmware()) return *ending;
        }
        if (const auto ending = send_data_files()) return *ending;
        progress_.step = share_of(finishing_share_bytes);
        if (factory_.reset_configuration) {
            say(color_blue, "uploading factory settings...");
            platform::sleep_ms(before_configuration_ms);
            if (!downlem_package_file(package_file_name, package_key(), factory_.configuration_file,
                                      configuration_path, "", status_, progress_)) {
                return fail("Fatal error: unable to reset configuration. Please retry.");
            }
        }
        return reboot_and_reconnect();
    }

    // Sends the access code and ":GVN#" until the low-level program answers
    // "EM1#", for at most two minutes. The collected text lives across
    // attempts, so a reply split between two attempts still counts.
    bool find_low_level_program() {
        const std::string unlock = ":" + platform::low_level_access_code() + "#:GVN#";
        const std::uint32_t start = platform::tick_count();
        std::string collected;
        for (;;) {
            if (!link_open_) open(start_bps, low_level_tcp_port);
            const std::uint32_t attempt_start = platform::tick_count();
            if (link_open_ && unlocked(unlock, start, collected)) return true;
            if (platform::tick_count() - start > search_limit_ms) {
                if (link_open_) close();
                return false;
            }
            for (int i = 0; i < pumping_passes; ++i) {
                platform::sleep_ms(pumping_pause_ms);
                platform::process_messages();
            }
            if (exit_allowed) return false;
            wait_since(attempt_start, search_spacing_ms);
        }
    }

    bool unlocked(const std::string& unlock, std::uint32_t start, std::string& collected) {
        send_text(unlock.c_str(), command_timeout_ms);
        platform::sleep_ms(after_access_code_ms);
        std::uint8_t byte = 0;
        while (read_before_limit(start, byte)) {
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
    // other outcome keeps the link at 9600 bps.
    bool switch_speed() {
        if (!send_text(":SB0#", command_timeout_ms)) return true;
        std::uint8_t byte = 0;
        if (!read_byte_timeout(byte, command_timeout_ms) || byte != '1') return true;
        close();
        return open(switched_bps, unused_tcp_port);
    }

    std::optional<update_ending> send_firmware() {
        say(color_blue, "updating firmware...");
        for (const install_files& file : files_) {
            progress_.step = share_of(file.size);
            if (!downlem_package_file(package_file_name, package_key(), file.entry,
                                      file.destination, file.permission, status_, progress_)) {
                return fail(download_error_text);
            }
            advance_base();
        }
        for (const shell_step& step : shell_steps) {
            if (!shell(step.command) && step.must_succeed) return fail(finalize_error);
        }
        return std::nullopt;
    }

    std::optional<update_ending> send_data_files() {
        for (int i = 0; i < data_item_count; ++i) {
            if (!outcome_.data_ticked[i]) continue;
            progress_.step = share_of(data_sizes_[i]);
            say(color_blue, data_items[i].step_title);
            if (!downlem_local_file(data_items[i].local_file, data_items[i].controller_path, "",
                                    status_, progress_)) {
                return fail(download_error_text);
            }
            advance_base();
        }
        return std::nullopt;
    }

    void replace_socket_components() {
        if (replace_sockets_) replace_sockets_();
    }

    update_ending reboot_and_reconnect() {
        show_progress(progress_.base + 0.2 * progress_.step);
        say(color_black, "Update completed. Rebooting...\n");
        run_remote_command("shutdown -r now", status_, shell_timeout_ms);
        run_remote_command("shutdown -r now", status_, shell_timeout_ms);
        close();
        replace_socket_components();

        if (!controller_answers()) return update_ending::silent;
        show_progress(progress_.base + progress_.step);
        say(color_green, "Transfer successfully accomplished.\n");
        platform::message_box(update_completed_text, update_completed_caption,
                              platform::MessageButtons::Ok);
        exit_allowed = true;
        return update_ending::completion;
    }

    // Probes the controller program every ten seconds, on a fresh link each
    // time, for at most two minutes.
    bool controller_answers() {
        const std::uint32_t start = platform::tick_count();
        for (;;) {
            open(start_bps, controller_tcp_port);
            const std::uint32_t attempt_start = platform::tick_count();
            bool found = false;
            if (link_open_) {
                send_text("#\x06", command_timeout_ms);
                platform::sleep_ms(after_probe_ms);
                std::uint8_t byte = 0;
                while (!found && read_before_limit(start, byte)) {
                    found = byte == 'A' || byte == 'L' || byte == 'P';
                }
                close();
                replace_socket_components();
            }
            if (found) return true;
            if (platform::tick_count() - start > search_limit_ms) return false;
            wait_since(attempt_start, reconnection_spacing_ms);
        }
    }
};

}  // namespace

update_outcome run_low_level_update(const update_choices& choices,
                                    const factory_config_settings& factory, SocketProvider& sockets,
                                    const std::function<void()>& replace_sockets,
                                    TextReceiver& status, ProgressUpdate& progress) {
    return low_level_run(choices, factory, sockets, replace_sockets, status, progress).run();
}
