/*
 * Runs a login-then-shell conversation on a session's serial line. open moves the session's
 * console to the user-name step, sets the line to 57600 bps and sends the login prompt. receive
 * gathers bytes into a line until a newline, then line advances the steps: user name, password,
 * then shell lines. Each shell line goes to the interpreter, and the action it asks for is handed
 * to the apply callback. All console state lives in the Session, so each session keeps its own
 * step, typed text, user and working folder.
 */
#include "serial_console.h"

#include <utility>

#include "sim/command_framing.h"
#include "sim/connections.h"

namespace sim {
namespace {

constexpr std::uint32_t console_bps = 57600;

}  // namespace

SerialConsole::SerialConsole(const ControllerOptions& options, ShellInterpreter& shell,
                             Transcript& transcript, Connections& connections, Apply apply)
    : options_(options),
      shell_(shell),
      transcript_(transcript),
      connections_(connections),
      apply_(std::move(apply)) {}

bool SerialConsole::is_open(const Session& s) {
    return s.console.step != ConsoleState::Step::Off;
}

void SerialConsole::open(Session& s) {
    s.console.step = ConsoleState::Step::User;
    s.console.cwd = "/root";
    connections_.set_serial_bps(console_bps);
    transcript_.event(Channel::Serial, "serial console");
    connections_.send(s, "\r\nlogin: ");
}

void SerialConsole::receive(Session& s, std::uint8_t byte) {
    std::string& typed = s.console.typed;
    if (byte == '\n') {
        // Takes the typed text and empties the buffer before the line is handled; with a CRLF
        // ending, "ls\r\n" reaches line as "ls" after the pop_back below.
        std::string text = std::exchange(typed, std::string());
        if (!text.empty() && text.back() == '\r') text.pop_back();
        line(s, text);
        return;
    }
    // Bytes past max_command_length are dropped, but a newline still ends the line.
    if (typed.size() < max_command_length) typed.push_back(static_cast<char>(byte));
}

void SerialConsole::line(Session& s, const std::string& text) {
    using Step = ConsoleState::Step;
    ConsoleState& c = s.console;
    switch (c.step) {
        case Step::User:
            transcript_.add(Channel::Serial, TranscriptEntry::Kind::Line, text);
            // The user name is not checked yet; only the password step refuses, so a wrong user is
            // still asked for a password.
            c.user = text;
            c.step = Step::Password;
            connections_.send(s, "Password: ");
            return;
        case Step::Password:
            // The password itself is never written down.
            if (c.user == "root" && text == options_.root_password) {
                transcript_.event(Channel::Serial, "root logged in");
                c.step = Step::Shell;
                connections_.send(s, "\r\n# ");
            } else {
                transcript_.event(Channel::Serial, "login refused");
                // After a refusal the console goes back to asking for a user name.
                c.step = Step::User;
                connections_.send(s, "\r\nLogin incorrect\r\nlogin: ");
            }
            return;
        case Step::Shell: {
            transcript_.add(Channel::Serial, TranscriptEntry::Kind::Line, text);
            const ShellResult result = shell_.run(text, c.cwd);
            if (!result.known) {
                transcript_.event(Channel::Serial, "shell line not understood, taken as done");
            }
            // The prompt goes out before apply_ runs the action, so it is sent even when the line
            // asks for a reboot or restart; unknown lines get a prompt too.
            connections_.send(s, "\r\n# ");
            apply_(result.action);
            return;
        }
        case Step::Off:
            return;
    }
}

}  // namespace sim
