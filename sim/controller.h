#pragma once
// The controller stand-in's core: the control box's controller program,
// low-level program, remote shell, serial console and file store. It is fed
// the bytes that arrive on each connection and the passing of time (read from
// the platform clock), and hands the bytes it answers to its transport, so
// the same behaviour runs over real TCP and a pseudo-terminal or over the
// platform's fake ports under a fake clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sim/controller_options.h"
#include "sim/root_folder.h"
#include "sim/shell_interpreter.h"
#include "sim/transcript.h"

namespace sim {

// TCP ports of the control box.
constexpr int command_port = 3490;
constexpr int data_port = 3494;
constexpr int low_level_port = 3493;
int tcp_port_of(Channel channel);

class Controller {
  public:
    using ConnectionId = int;
    // The serial line is always there, as connection 0.
    static constexpr ConnectionId serial_connection = 0;

    enum class Phase {
        Rebooting,       // silent after a reboot
        LowLevelWindow,  // the low-level program listens, waiting for its access code
        LowLevel,        // the low-level program has been entered and keeps the box
        Running,         // the controller program (main or backup) runs
        Halted,          // never came back
    };

    // What the transport does for the core.
    struct Output {
        // Bytes to the far end of a connection (on the serial line only while
        // the program's port speed equals serial_bps()).
        std::function<void(ConnectionId, const std::string&)> send;
        // Drop a TCP connection.
        std::function<void(ConnectionId)> drop;
        // A TCP port starts or stops listening.
        std::function<void(Channel, bool)> listen;
    };

    explicit Controller(ControllerOptions options);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Set before power_on.
    void set_output(Output output);
    // Switches the box on: the low-level window first (when there is one), then the controller
    // program.
    void power_on();
    // Drops every connection, stays silent for a while, then boots again.
    void reboot();

    // A TCP connection arrives on a port; -1 when that port does not listen now.
    ConnectionId accept(Channel port);
    // Bytes from the far end of a TCP connection.
    void receive(ConnectionId id, const std::string& bytes);
    // Bytes on the serial line, sent by the program at sender_bps; bytes sent at
    // another speed than the controller's are lost, as on a real line.
    void receive_serial(const std::string& bytes, std::uint32_t sender_bps);
    // The far end closed a TCP connection.
    void disconnected(ConnectionId id);
    // Lets time pass: reboots end, windows close, unanswered requests are asked again.
    void poll();

    bool listening(Channel port) const;
    std::uint32_t serial_bps() const { return serial_bps_; }
    Phase phase() const { return phase_; }
    // "/belvekem/belvekem" or "/belvekem/belvekem.backup".
    std::string running_program() const;
    // The version named on the first line of the running program's file, else the option's.
    std::string firmware_version() const;
    Transcript& transcript() { return transcript_; }
    RootFolder& files() { return files_; }

  private:
    struct Session;
    struct Stream;

    ControllerOptions options_;
    RootFolder files_;
    ShellInterpreter shell_;
    Transcript transcript_;
    Output output_;
    Phase phase_ = Phase::Halted;
    bool backup_ = false;
    std::uint32_t phase_end_ = 0;  // end of the reboot silence or of the low-level window
    std::uint32_t serial_bps_ = 9600;
    ConnectionId next_id_ = 1;
    unsigned frames_sent_ = 0;
    std::size_t low_level_replies_sent_ = 0;
    std::map<ConnectionId, std::unique_ptr<Session>> sessions_;
    std::unique_ptr<Stream> stream_;

    Session* session(ConnectionId id);
    void send(Session& s, const std::string& bytes);
    // sender_bps: the program's speed on the serial line; not used for TCP.
    void feed(ConnectionId id, const std::string& bytes, std::uint32_t sender_bps);
    void feed_command_byte(Session& s, std::uint8_t byte);
    void flush_noise(Session& s);
    void dispatch(Session& s, const std::string& full);
    void controller_command(Session& s, const std::string& verb);
    void low_level_command(Session& s, const std::string& verb);
    void file_command(Session& s, const std::string& verb);
    void speed_switch(Session& s, const std::string& code_text);
    void system_line(Session& s, const std::string& line);
    void apply(ShellResult::Action action);
    void console_byte(Session& s, std::uint8_t byte);
    void console_line(Session& s, const std::string& line);

    void start_block_upload(Session& s);
    void block_frame(Session& s, const std::string& payload);
    void ask_again(Session& s);
    void send_request(Session& s, std::uint32_t block);
    void end_block_upload(Session& s, bool complete);

    void start_stream(Session& s, const std::string& verb);
    void greet(Session& data);
    void stream_bytes(Session& data, const std::string& bytes);
    void abandon_stream(const std::string& why);

    void boot();
    void open_low_level_window();
    void start_program();
    void drop_connections();
    void reset_serial();
    void set_listening(Channel port, bool on);
    bool silent(const std::string& verb) const;
    bool unanswered_shell_line(const std::string& line) const;
    bool old_protocol() const;
    void event(Channel channel, const std::string& text);
};

}  // namespace sim
