/*
 * Carries out the commands both programs share, each answered on the session's own connection. A
 * speed switch answers "1" or "0" and changes the serial rate only on the serial channel. A shell
 * line runs in the ShellInterpreter and answers with its status. File commands pass to
 * answer_file_command. Configured faults can refuse a switch or leave shell lines unanswered.
 */
#include "program_commands.h"

#include <utility>

#include "sim/command_words.h"
#include "sim/connections.h"
#include "sim/file_commands.h"
#include "sim/speed_codes.h"

namespace sim {

ProgramCommands::ProgramCommands(const ControllerOptions& options, RootFolder& files,
                                 ShellInterpreter& shell, Transcript& transcript,
                                 Connections& connections, Apply apply)
    : options_(options),
      files_(files),
      shell_(shell),
      transcript_(transcript),
      connections_(connections),
      apply_(std::move(apply)) {}

void ProgramCommands::speed_switch(Session& s, const std::string& code_text) {
    const auto code = whole_number(code_text);
    // A non-number or a code above 9 gives 0 bps; speed_of_code may also give 0. Either way the
    // answer is "0".
    const std::uint32_t bps = code && *code <= 9 ? speed_of_code(static_cast<int>(*code)) : 0;
    if (bps == 0 || options_.faults.refuse_speed_switch) return connections_.send(s, "0");
    // Every channel gets the answer, but only the serial line changes its rate, after the answer
    // is sent.
    connections_.send(s, "1");
    if (s.channel == Channel::Serial) {
        connections_.set_serial_bps(bps);
        transcript_.event(Channel::Serial, "listening at " + std::to_string(bps) + " bps");
    }
}

bool ProgramCommands::unanswered_shell_line(const std::string& line) const {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    // The first word runs to the next space, or to the end when find gives npos because substr
    // clamps the length: "  ls -l" gives "ls".
    const std::string word = line.substr(start, line.find(' ', start) - start);
    return options_.faults.unanswered_shell_commands.count(word) != 0;
}

void ProgramCommands::system_line(Session& s, const std::string& line) {
    if (options_.faults.shell_never_answers || unanswered_shell_line(line)) return;
    // Every line runs in a shell of its own, from the root folder.
    std::string cwd = "/";
    const ShellResult result = shell_.run(line, cwd);
    // A line the shell does not understand is still answered with its status; only the transcript
    // notes it.
    if (!result.known) transcript_.event(s.channel, "shell line not understood, answered as done");
    connections_.send(s, std::to_string(result.status) + "#");
    // The shell's action is applied only after the status has been sent.
    apply_(result.action);
}

void ProgramCommands::file_command(Session& s, const std::string& verb) {
    if (const auto answer = answer_file_command(files_, options_, verb)) {
        connections_.send(s, *answer);
    }
}

}  // namespace sim
