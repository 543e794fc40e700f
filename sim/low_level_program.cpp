/*
 * Answers the low-level program's verbs for one session. Sending the access code unlocks the
 * session; until then, or while the silent_low_level fault is set, every other verb is dropped
 * without an answer.
 */
#include "low_level_program.h"

#include <algorithm>

#include "sim/box_power.h"
#include "sim/command_words.h"
#include "sim/connections.h"
#include "sim/program_commands.h"

namespace sim {

void LowLevelProgram::command(Session& s, const std::string& verb) {
    if (verb == options_.access_code) {
        s.unlocked = true;
        // The event is logged only when enter_low_level returns true; the session is unlocked
        // either way.
        if (power_.enter_low_level()) transcript_.event(s.channel, "low-level program entered");
        return;
    }
    if (!s.unlocked || options_.faults.silent_low_level) return;
    if (verb == "GVN") {
        const auto& replies = options_.low_level_version_replies;
        if (replies.empty()) return;
        // Replies go out in turn and the last one repeats: with three replies, the fourth and
        // every later GVN get the third. The counter belongs to the program, so it is shared by
        // all sessions.
        const std::size_t turn = std::min(version_replies_sent_++, replies.size() - 1);
        return connections_.send(s, replies[turn]);
    }
    if (verb == "GVZ") return connections_.send(s, options_.product_tag + "#");
    if (starts_with(verb, "SB")) return commands_.speed_switch(s, verb.substr(2));
    if (starts_with(verb, "system0")) return commands_.system_line(s, verb.substr(7));
    commands_.file_command(s, verb);
}

}  // namespace sim
