/*
 * Dispatches one controller-program verb. Identity queries are answered from BoxPower and the
 * options with a closing '#'. Speed switches, shell lines and file commands go to ProgramCommands,
 * and the uploads go to BlockUpload and StreamUpload. The tests run in order, so a prefix test
 * such as "SB" catches every verb that starts with it.
 */
#include "controller_program.h"

#include "sim/block_upload.h"
#include "sim/box_power.h"
#include "sim/command_words.h"
#include "sim/connections.h"
#include "sim/program_commands.h"
#include "sim/serial_console.h"
#include "sim/stream_upload.h"

namespace sim {

void ControllerProgram::command(Session& s, const std::string& verb) {
    const auto answer = [&](const std::string& text) { p_.connections.send(s, text + "#"); };
    if (verb == "!") return;
    if (starts_with(verb, "SB")) return p_.commands.speed_switch(s, verb.substr(2));
    if (starts_with(verb, "system0")) return p_.commands.system_line(s, verb.substr(7));
    if (verb == "argv0") return answer(p_.power.running_program());
    if (verb == "GVN") return answer(p_.power.firmware_version());
    if (verb == "GVZ") return answer(p_.options.product_tag);
    if (verb == "GVP") return answer(p_.options.product_name);
    if (starts_with(verb, "DOWNASK")) return answer(p_.options.downgrade_answer);
    if (verb == "reloadti") return p_.transcript.event(s.channel, "time data reloaded");
    // The reboot is handed to the Apply callback given at construction rather than carried out
    // here.
    if (verb == "reboot") return apply_(ShellResult::Action::Reboot);
    if (verb == "DOWNLOAD") {
        // A stream upload that was announced but not yet claimed is abandoned, with a reason,
        // before the block upload starts.
        if (p_.stream_upload.unclaimed()) p_.stream_upload.abandon("block upload started instead");
        return p_.block_upload.start(s);
    }
    if (starts_with(verb, "DOWNNEF")) return p_.stream_upload.announce(s, verb.substr(7));
    if (verb == "TERMINAL") {
        // The console opens only for a serial session; on any other channel the verb gets no
        // answer at all.
        if (s.channel == Channel::Serial) p_.console.open(s);
        return;
    }
    // Anything unmatched falls through to the file commands, which send nothing for verbs they do
    // not know.
    p_.commands.file_command(s, verb);
}

}  // namespace sim
