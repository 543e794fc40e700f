#include "controller.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/settings.h"
#include "sim/block_frames.h"
#include "sim/command_escapes.h"
#include "sim/speed_codes.h"

namespace sim {
namespace {

constexpr std::uint32_t boot_bps = 9600;
constexpr std::uint32_t console_bps = 57600;
constexpr std::size_t block_size = 1024;
// Block number and data, or block number, a destination path and its NUL.
constexpr std::size_t max_answer_payload = 4 + 4096;
// Longest command kept whole: a chunk escapes to at most 1024 bytes, plus its path.
constexpr std::size_t max_command_length = 8192;
const std::string main_program = "/belvekem/belvekem";
const std::string backup_program = "/belvekem/belvekem.backup";
const std::string main_md5_file = "/belvekem/belvekem.md5";

bool due(std::uint32_t now, std::uint32_t at) {
    return static_cast<std::int32_t>(now - at) >= 0;
}

std::uint32_t now() {
    return platform::tick_count();
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string md5_hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string summary(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes md5 " + md5_hex(bytes);
}

// A whole decimal number, digits only; nothing for anything else.
std::optional<std::int64_t> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::array<unsigned, 3> version_numbers(const std::string& text) {
    std::array<unsigned, 3> v{0, 0, 0};
    std::size_t part = 0;
    for (char c : text) {
        if (c == '.') {
            if (++part == v.size()) break;
        } else if (c >= '0' && c <= '9') {
            v[part] = v[part] * 10 + static_cast<unsigned>(c - '0');
        } else {
            break;
        }
    }
    return v;
}

}  // namespace

int tcp_port_of(Channel channel) {
    switch (channel) {
        case Channel::Command:
            return command_port;
        case Channel::Data:
            return data_port;
        case Channel::LowLevel:
            return low_level_port;
        case Channel::Serial:
            break;
    }
    return 0;
}

struct Controller::Session {
    Session(ConnectionId i, Channel c) : id(i), channel(c) {}
    ConnectionId id;
    Channel channel;

    // Command parsing: a '#' may lead a command or the probe; ':' or '!'
    // starts a command that runs to the next '#'.
    bool hash = false;
    bool collecting = false;
    bool skipping = false;  // an oversized command, dropped up to its '#'
    std::string command;
    std::string noise;

    // The low-level program serves a connection once it has its access code.
    bool unlocked = false;

    // Block upload, controller side.
    bool uploading = false;
    FrameDecoder decoder{max_answer_payload};
    std::uint32_t expected = 0;
    std::string destination;
    std::string data;
    std::uint32_t deadline = 0;
    int retries = 0;

    // Serial console.
    enum class Console { Off, User, Password, Shell };
    Console console = Console::Off;
    std::string typed;
    std::string user;
    std::string cwd = "/";

    // Data channel bound to the announced stream.
    bool streaming = false;
};

struct Controller::Stream {
    std::int64_t size = 0;
    std::string path;
    ConnectionId first_connection = 0;  // connections from this one on came after the announcement
    ConnectionId data = -1;
    std::string received;
    std::uint32_t last_activity = 0;
};

Controller::Controller(ControllerOptions options)
    : options_(std::move(options)), files_(options_.root), shell_(files_) {
    if (options_.root_password.empty()) options_.root_password = platform::root_password();
    if (options_.access_code.empty()) options_.access_code = platform::low_level_access_code();
    sessions_[serial_connection] = std::make_unique<Session>(serial_connection, Channel::Serial);
}

Controller::~Controller() = default;

void Controller::set_output(Output output) {
    output_ = std::move(output);
}

void Controller::power_on() {
    event(Channel::Serial, "power on");
    boot();
}

std::string Controller::running_program() const {
    return backup_ ? backup_program : main_program;
}

std::string Controller::firmware_version() const {
    if (const auto text = files_.read(running_program())) {
        const std::string first = text->substr(0, text->find('\n'));
        if (starts_with(first, "version ")) {
            std::string v = first.substr(8);
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
            if (!v.empty()) return v;
        }
    }
    return options_.firmware_version;
}

bool Controller::old_protocol() const {
    return version_numbers(firmware_version()) < std::array<unsigned, 3>{2, 9, 9};
}

bool Controller::listening(Channel port) const {
    switch (port) {
        case Channel::Command:
        case Channel::Data:
            return phase_ == Phase::Running;
        case Channel::LowLevel:
            return phase_ == Phase::LowLevelWindow || phase_ == Phase::LowLevel;
        case Channel::Serial:
            break;
    }
    return false;
}

void Controller::event(Channel channel, const std::string& text) {
    transcript_.add(channel, TranscriptEntry::Kind::Event, text);
}

Controller::Session* Controller::session(ConnectionId id) {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.get();
}

void Controller::send(Session& s, const std::string& bytes) {
    if (output_.send && !bytes.empty()) output_.send(s.id, bytes);
}

void Controller::set_listening(Channel port, bool on) {
    if (output_.listen) output_.listen(port, on);
}

// ---- Connections and time ---------------------------------------------------

Controller::ConnectionId Controller::accept(Channel port) {
    poll();
    if (port == Channel::Serial || !listening(port)) return -1;
    const ConnectionId id = next_id_++;
    sessions_[id] = std::make_unique<Session>(id, port);
    event(port, "connected");
    return id;
}

void Controller::receive(ConnectionId id, const std::string& bytes) {
    poll();
    if (id == serial_connection || session(id) == nullptr) return;
    feed(id, bytes, 0);
}

void Controller::receive_serial(const std::string& bytes, std::uint32_t sender_bps) {
    poll();
    feed(serial_connection, bytes, sender_bps);
}

void Controller::disconnected(ConnectionId id) {
    Session* s = session(id);
    if (s == nullptr || id == serial_connection) return;
    flush_noise(*s);
    if (s->uploading) end_block_upload(*s, false);
    if (stream_ && stream_->data == id) abandon_stream("data channel closed");
    event(s->channel, "disconnected");
    sessions_.erase(id);
}

void Controller::poll() {
    const std::uint32_t t = now();
    if (phase_ == Phase::Rebooting && due(t, phase_end_)) boot();
    if (phase_ == Phase::LowLevelWindow && due(t, phase_end_)) start_program();
    std::vector<ConnectionId> late;
    for (const auto& [id, s] : sessions_) {
        if (s->uploading && due(t, s->deadline)) late.push_back(id);
    }
    for (ConnectionId id : late) {
        if (Session* s = session(id)) ask_again(*s);
    }
    // An announced stream goes to the first data connection made after the
    // announcement, greeted here rather than while the transport is still
    // taking the connection.
    if (stream_ && stream_->data < 0) {
        for (auto it = sessions_.lower_bound(stream_->first_connection); it != sessions_.end();
             ++it) {
            if (it->second->channel == Channel::Data) {
                greet(*it->second);
                break;
            }
        }
    }
    if (stream_ && stream_->data >= 0 &&
        due(t, stream_->last_activity + options_.stream_timeout_ms)) {
        const ConnectionId data = stream_->data;
        abandon_stream("data channel idle");
        if (output_.drop) output_.drop(data);
        sessions_.erase(data);
    }
}

// ---- Programs -------------------------------------------------------------------

void Controller::reboot() {
    event(Channel::Serial, "reboot");
    drop_connections();
    reset_serial();
    phase_ = options_.faults.no_return_after_reboot ? Phase::Halted : Phase::Rebooting;
    phase_end_ = now() + options_.reboot_silence_ms;
    set_listening(Channel::Command, false);
    set_listening(Channel::Data, false);
    set_listening(Channel::LowLevel, false);
}

void Controller::boot() {
    if (options_.low_level_window_ms > 0)
        open_low_level_window();
    else
        start_program();
}

void Controller::open_low_level_window() {
    reset_serial();
    phase_ = Phase::LowLevelWindow;
    phase_end_ = now() + options_.low_level_window_ms;
    event(Channel::LowLevel, "low-level program listening");
    set_listening(Channel::LowLevel, true);
}

void Controller::start_program() {
    drop_connections();
    reset_serial();
    set_listening(Channel::LowLevel, false);
    // The main program runs when it is there and matches its md5 file (when
    // there is one); anything else leaves the backup program running.
    bool main_ok = files_.exists(main_program) && !files_.is_directory(main_program);
    if (main_ok) {
        if (const auto expected = files_.read(main_md5_file)) {
            std::string sum = expected->substr(0, expected->find_first_of(" \t\r\n"));
            for (char& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            main_ok = sum == files_.md5(main_program).value_or("");
        }
    }
    backup_ = !main_ok || options_.faults.return_into_backup;
    phase_ = Phase::Running;
    event(Channel::Serial, "running " + running_program() + " " + firmware_version());
    set_listening(Channel::Command, true);
    set_listening(Channel::Data, true);
}

void Controller::drop_connections() {
    if (stream_) abandon_stream("controller restarted");
    std::vector<ConnectionId> ids;
    for (const auto& entry : sessions_) {
        if (entry.first != serial_connection) ids.push_back(entry.first);
    }
    for (ConnectionId id : ids) {
        Session& s = *sessions_[id];
        flush_noise(s);
        if (s.uploading) end_block_upload(s, false);
        event(s.channel, "dropped");
        sessions_.erase(id);
        if (output_.drop) output_.drop(id);
    }
}

void Controller::reset_serial() {
    Session& s = *sessions_[serial_connection];
    flush_noise(s);
    if (s.uploading) end_block_upload(s, false);
    sessions_[serial_connection] = std::make_unique<Session>(serial_connection, Channel::Serial);
    serial_bps_ = boot_bps;
}

void Controller::apply(ShellResult::Action action) {
    switch (action) {
        case ShellResult::Action::Reboot:
            reboot();
            break;
        case ShellResult::Action::RestartProgram:
            start_program();
            break;
        case ShellResult::Action::None:
            break;
    }
}

// ---- Command parsing -------------------------------------------------------------

void Controller::feed(ConnectionId id, const std::string& bytes, std::uint32_t sender_bps) {
    const Channel channel = session(id)->channel;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A command may reboot the box, end this connection or change the line's speed.
        Session* s = session(id);
        const bool serial_lost =
            channel == Channel::Serial &&
            (sender_bps != serial_bps_ || phase_ == Phase::Rebooting || phase_ == Phase::Halted);
        if (s == nullptr || serial_lost) {
            transcript_.add(channel, TranscriptEntry::Kind::Ignored, bytes.substr(i));
            return;
        }
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (s->channel == Channel::Data) {
            if (s->streaming) {
                stream_bytes(*s, bytes.substr(i));
            } else {
                transcript_.add(Channel::Data, TranscriptEntry::Kind::Noise, bytes.substr(i));
            }
            return;
        }
        if (s->console != Session::Console::Off) {
            console_byte(*s, byte);
        } else if (s->uploading && (byte == 0x00 || s->decoder.in_frame())) {
            switch (s->decoder.feed(byte)) {
                case FrameDecoder::Result::Frame:
                    block_frame(*s, s->decoder.payload());
                    break;
                case FrameDecoder::Result::BadFrame:
                    ask_again(*s);
                    break;
                case FrameDecoder::Result::None:
                    break;
            }
        } else {
            feed_command_byte(*s, byte);
        }
    }
    if (Session* s = session(id)) flush_noise(*s);
}

void Controller::flush_noise(Session& s) {
    if (s.noise.empty()) return;
    transcript_.add(s.channel, TranscriptEntry::Kind::Noise, s.noise);
    s.noise.clear();
}

void Controller::feed_command_byte(Session& s, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (s.skipping) {
        s.noise.push_back(c);
        if (c == '#') s.skipping = false;
        return;
    }
    if (s.collecting) {
        s.command.push_back(c);
        if (c == '#') {
            s.collecting = false;
            flush_noise(s);
            dispatch(s, s.command);
            return;
        }
        if (s.command.size() > max_command_length) {
            s.collecting = false;
            s.skipping = true;
            s.noise += s.command;
            s.command.clear();
        }
        return;
    }
    if (c == '#') {
        if (s.hash) s.noise.push_back('#');
        s.hash = true;
        return;
    }
    if (byte == 0x06 && s.hash) {
        s.hash = false;
        flush_noise(s);
        transcript_.add(s.channel, TranscriptEntry::Kind::Probe, "#\x06");
        if (phase_ == Phase::Running && s.channel != Channel::LowLevel) {
            send(s, std::string(1, options_.probe_answer));
        }
        return;
    }
    if (c == ':' || c == '!') {
        s.command = s.hash ? "#" : "";
        s.command.push_back(c);
        s.hash = false;
        s.collecting = true;
        return;
    }
    if (s.hash) s.noise.push_back('#');
    s.hash = false;
    s.noise.push_back(c);
}

bool Controller::silent(const std::string& verb) const {
    for (const std::string& prefix : options_.faults.silent_commands) {
        if (!prefix.empty() && starts_with(verb, prefix)) return true;
    }
    return false;
}

void Controller::dispatch(Session& s, const std::string& full) {
    // The command without its leading '#' and ':' and its closing '#'.
    const std::size_t lead = full.find_first_of(":!");
    const std::string verb = full.substr(lead + (full[lead] == ':' ? 1 : 0),
                                         full.size() - lead - (full[lead] == ':' ? 2 : 1));
    std::string shown = full;
    if (starts_with(verb, "downlem")) {
        // The chunk itself is summarised; the path stays readable.
        const std::size_t comma = full.rfind(',');
        if (comma != std::string::npos) {
            const auto chunk =
                unescape_command_text(full.substr(comma + 1, full.size() - comma - 2));
            shown =
                full.substr(0, comma + 1) + "[" + (chunk ? summary(*chunk) : "bad escapes") + "]#";
        }
    }
    transcript_.add(s.channel, TranscriptEntry::Kind::Command, shown);
    if (s.uploading) end_block_upload(s, false);
    if (silent(verb)) return;
    const bool low_level = s.channel == Channel::LowLevel ||
                           (s.channel == Channel::Serial &&
                            (phase_ == Phase::LowLevelWindow || phase_ == Phase::LowLevel));
    if (low_level)
        low_level_command(s, verb);
    else
        controller_command(s, verb);
}

// ---- The controller program -------------------------------------------------------

void Controller::controller_command(Session& s, const std::string& verb) {
    if (verb == "!") return;
    if (starts_with(verb, "SB")) return speed_switch(s, verb.substr(2));
    if (starts_with(verb, "system0")) return system_line(s, verb.substr(7));
    if (verb == "argv0") return send(s, running_program() + "#");
    if (verb == "GVN") return send(s, firmware_version() + "#");
    if (verb == "GVZ") return send(s, options_.product_tag + "#");
    if (verb == "GVP") return send(s, options_.product_name + "#");
    if (starts_with(verb, "DOWNASK")) return send(s, options_.downgrade_answer + "#");
    if (verb == "reloadti") return event(s.channel, "time data reloaded");
    if (verb == "reboot") return reboot();
    if (verb == "DOWNLOAD") return start_block_upload(s);
    if (starts_with(verb, "DOWNNEF")) return start_stream(s, verb.substr(7));
    if (verb == "TERMINAL") {
        if (s.channel != Channel::Serial) return;
        s.console = Session::Console::User;
        s.cwd = "/root";
        serial_bps_ = console_bps;
        event(Channel::Serial, "serial console");
        return send(s, "\r\nlogin: ");
    }
    file_command(s, verb);
}

void Controller::low_level_command(Session& s, const std::string& verb) {
    if (verb == options_.access_code) {
        s.unlocked = true;
        if (phase_ == Phase::LowLevelWindow) {
            phase_ = Phase::LowLevel;
            event(s.channel, "low-level program entered");
        }
        return;
    }
    if (!s.unlocked || options_.faults.silent_low_level) return;
    if (verb == "GVN") {
        const auto& replies = options_.low_level_version_replies;
        if (replies.empty()) return;
        const std::size_t turn = std::min(low_level_replies_sent_++, replies.size() - 1);
        return send(s, replies[turn]);
    }
    if (verb == "GVZ") return send(s, options_.product_tag + "#");
    if (starts_with(verb, "SB")) return speed_switch(s, verb.substr(2));
    if (starts_with(verb, "system0")) return system_line(s, verb.substr(7));
    file_command(s, verb);
}

void Controller::file_command(Session& s, const std::string& verb) {
    if (starts_with(verb, "mdfile0,")) {
        std::string path = verb.substr(8);
        const std::size_t comma = path.rfind(',');
        if (comma != std::string::npos) path.resize(comma);
        const auto sum = files_.md5(path);
        return send(s, (sum ? *sum : std::string("-1")) + "#");
    }
    if (starts_with(verb, "catfile0,")) {
        return send(s, files_.read(verb.substr(9)).value_or("") + "#");
    }
    if (starts_with(verb, "testfile0")) {
        const auto size = files_.size(verb.substr(9));
        return send(s, (size ? std::to_string(*size) : std::string("-1")) + "#");
    }
    if (starts_with(verb, "truncfile")) {
        const std::string rest = verb.substr(9);
        const std::size_t comma = rest.find(',');
        const auto size = whole_number(rest.substr(0, comma));
        const bool ok = comma != std::string::npos && size &&
                        static_cast<std::size_t>(*size) <= options_.max_upload_bytes &&
                        files_.truncate(rest.substr(comma + 1), *size);
        return send(s, ok ? "1" : "0");
    }
    if (starts_with(verb, "downlem")) {
        // "downlem" + 0 (first chunk: the file starts anew) or 1 (append) + ","
        // + path + "," + escaped chunk; the escaped chunk holds no ','.
        const std::size_t last = verb.rfind(',');
        const bool shaped = verb.size() > 8 && (verb[7] == '0' || verb[7] == '1') &&
                            verb[8] == ',' && last != std::string::npos && last > 8;
        if (!shaped) return send(s, "0");
        const std::string path = verb.substr(9, last - 9);
        const auto chunk = unescape_command_text(verb.substr(last + 1));
        const std::int64_t before = verb[7] == '0' ? 0 : files_.size(path).value_or(0);
        bool ok =
            chunk && static_cast<std::size_t>(before) + chunk->size() <= options_.max_upload_bytes;
        if (ok) ok = verb[7] == '0' ? files_.write(path, *chunk) : files_.append(path, *chunk);
        send(s, ok ? "1" : "0");
    }
}

void Controller::speed_switch(Session& s, const std::string& code_text) {
    const auto code = whole_number(code_text);
    const std::uint32_t bps = code && *code <= 9 ? speed_of_code(static_cast<int>(*code)) : 0;
    if (bps == 0 || options_.faults.refuse_speed_switch) return send(s, "0");
    send(s, "1");
    if (s.channel == Channel::Serial) {
        serial_bps_ = bps;
        event(Channel::Serial, "listening at " + std::to_string(bps) + " bps");
    }
}

bool Controller::unanswered_shell_line(const std::string& line) const {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    const std::string word = line.substr(start, line.find(' ', start) - start);
    return options_.faults.unanswered_shell_commands.count(word) != 0;
}

void Controller::system_line(Session& s, const std::string& line) {
    if (options_.faults.shell_never_answers || unanswered_shell_line(line)) return;
    // Every line runs in a shell of its own, from the root folder.
    std::string cwd = "/";
    const ShellResult result = shell_.run(line, cwd);
    if (!result.known) event(s.channel, "shell line not understood, answered as done");
    send(s, std::to_string(result.status) + "#");
    apply(result.action);
}

// ---- Serial console -----------------------------------------------------------------

void Controller::console_byte(Session& s, std::uint8_t byte) {
    if (byte == '\n') {
        std::string line = s.typed;
        s.typed.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        console_line(s, line);
        return;
    }
    if (s.typed.size() < max_command_length) s.typed.push_back(static_cast<char>(byte));
}

void Controller::console_line(Session& s, const std::string& line) {
    using Console = Session::Console;
    switch (s.console) {
        case Console::User:
            transcript_.add(Channel::Serial, TranscriptEntry::Kind::Line, line);
            s.user = line;
            s.console = Console::Password;
            send(s, "Password: ");
            return;
        case Console::Password:
            // The password itself is never written down.
            if (s.user == "root" && line == options_.root_password) {
                event(Channel::Serial, "root logged in");
                s.console = Console::Shell;
                send(s, "\r\n# ");
            } else {
                event(Channel::Serial, "login refused");
                s.console = Console::User;
                send(s, "\r\nLogin incorrect\r\nlogin: ");
            }
            return;
        case Console::Shell: {
            transcript_.add(Channel::Serial, TranscriptEntry::Kind::Line, line);
            const ShellResult result = shell_.run(line, s.cwd);
            if (!result.known) event(Channel::Serial, "shell line not understood, taken as done");
            send(s, "\r\n# ");
            apply(result.action);
            return;
        }
        case Console::Off:
            return;
    }
}

// ---- Block upload --------------------------------------------------------------------

void Controller::start_block_upload(Session& s) {
    if (stream_ && stream_->data < 0) abandon_stream("block upload started instead");
    s.uploading = true;
    s.decoder.reset();
    s.expected = 0;
    s.destination.clear();
    s.data.clear();
    s.retries = 0;
    send_request(s, 0);
}

void Controller::send_request(Session& s, std::uint32_t block) {
    const unsigned index = frames_sent_++;
    s.deadline = now() + options_.request_timeout_ms;
    if (options_.faults.drop_frames.count(index) != 0) return;
    std::string record = make_frame_record(u32_le(block));
    if (options_.faults.corrupt_frames.count(index) != 0)
        record.back() = static_cast<char>(record.back() ^ 0x5A);
    send(s, pack_7bit_frame(record));
}

void Controller::ask_again(Session& s) {
    if (++s.retries > options_.request_retries) {
        send(s, encode_frame("A"));
        end_block_upload(s, false);
        return;
    }
    send_request(s, s.expected);
}

void Controller::block_frame(Session& s, const std::string& payload) {
    const auto number = read_u32_le(payload, 0);
    if (!number) return ask_again(s);
    std::string bytes = payload.substr(4);
    if (*number != s.expected) {
        // An old program marks a block past the end by clearing the low byte
        // of its number and adding one byte of no meaning.
        const bool old_end = old_protocol() && s.expected > 0 && payload.size() == 5 &&
                             *number == (s.expected & ~0xFFU);
        if (!old_end) return;  // a late answer to an earlier request
        bytes.clear();
    }
    if (s.expected == 0) {
        const std::string path = bytes.substr(0, bytes.find('\0'));
        if (!files_.can_store(path)) {
            event(s.channel, "upload refused: cannot store " + path);
            send(s, encode_frame("A"));
            end_block_upload(s, false);
            return;
        }
        s.destination = path;
        s.expected = 1;
        s.retries = 0;
        return send_request(s, 1);
    }
    if (bytes.size() > block_size) return ask_again(s);
    if (s.data.size() + bytes.size() > options_.max_upload_bytes) {
        send(s, encode_frame("A"));
        end_block_upload(s, false);
        return;
    }
    s.data += bytes;
    if (bytes.size() == block_size) {
        ++s.expected;
        s.retries = 0;
        return send_request(s, s.expected);
    }
    if (!files_.write(s.destination, s.data)) {
        send(s, encode_frame("A"));
        end_block_upload(s, false);
        return;
    }
    send(s, encode_frame("E") + "#");
    end_block_upload(s, true);
}

void Controller::end_block_upload(Session& s, bool complete) {
    if (!s.uploading) return;
    s.uploading = false;
    s.decoder.reset();
    const std::string what =
        s.destination.empty() ? std::string("(no destination)") : s.destination;
    transcript_.add(
        s.channel, TranscriptEntry::Kind::Upload,
        "DOWNLOAD " + what + " " + (complete ? "" : "abandoned after ") + summary(s.data));
    s.data.clear();
}

// ---- Stream upload -------------------------------------------------------------------

void Controller::start_stream(Session& s, const std::string& args) {
    if (stream_) abandon_stream("new stream announced");
    const std::size_t comma = args.find(',');
    const auto size = whole_number(args.substr(0, comma));
    if (comma == std::string::npos || !size ||
        static_cast<std::size_t>(*size) > options_.max_upload_bytes ||
        !files_.can_store(args.substr(comma + 1))) {
        return send(s, "Error#");
    }
    stream_ = std::make_unique<Stream>();
    stream_->size = *size;
    stream_->path = args.substr(comma + 1);
    stream_->last_activity = now();
    stream_->first_connection = next_id_;
    send(s, "Start#");
}

void Controller::greet(Session& data) {
    stream_->data = data.id;
    data.streaming = true;
    stream_->last_activity = now();
    send(data, std::to_string(stream_->size) + "," + stream_->path + "#");
    if (stream_->size == 0) stream_bytes(data, "");
}

void Controller::stream_bytes(Session& data, const std::string& bytes) {
    Stream& st = *stream_;
    st.last_activity = now();
    const std::size_t wanted = static_cast<std::size_t>(st.size) - st.received.size();
    st.received += bytes.substr(0, wanted);
    if (options_.faults.stall_data_channel ||
        st.received.size() < static_cast<std::size_t>(st.size)) {
        return;
    }
    data.streaming = false;
    if (!files_.write(st.path, st.received)) {
        abandon_stream("cannot write " + st.path);
        return;
    }
    transcript_.add(Channel::Data, TranscriptEntry::Kind::Upload,
                    "DOWNNEF " + st.path + " " + summary(st.received));
    stream_.reset();
    send(data, "Downloaded#");
}

void Controller::abandon_stream(const std::string& why) {
    if (!stream_) return;
    transcript_.add(Channel::Data, TranscriptEntry::Kind::Upload,
                    "DOWNNEF " + stream_->path + " abandoned (" + why + ") after " +
                        summary(stream_->received));
    if (Session* data = stream_->data >= 0 ? session(stream_->data) : nullptr)
        data->streaming = false;
    stream_.reset();
}

}  // namespace sim
