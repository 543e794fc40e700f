#include "remote_shell.h"

#include <cstring>
#include <string>

#include "link/Comutil.h"

namespace {

constexpr std::uint32_t send_timeout_ms = 2000;

}  // namespace

bool run_remote_command(const char* command, TextReceiver& /*status*/,
                        std::uint32_t answer_timeout_ms) {
    // The controller ends the line at the first '#' and would take the rest
    // as a command of its own: such a line cannot be sent as one.
    if (std::strchr(command, '#') != nullptr) return false;
    if (!send_text("#:system0", send_timeout_ms) || !send_text(command, send_timeout_ms) ||
        !send_text("#", send_timeout_ms)) {
        return false;
    }
    char answer[reply_max_bytes + 1];
    return read_reply(answer, '#', reply_max_bytes, answer_timeout_ms) > 0;
}

void apply_remote_permission(const char* destination, const char* permission,
                             TextReceiver& status) {
    if (permission == nullptr || *permission == '\0') return;
    const std::string target = destination;
    if (std::string(permission) == "*") {
        run_remote_command(("chmod a+x " + target).c_str(), status, shell_timeout_ms);
        run_remote_command(target.c_str(), status, shell_timeout_ms);
        return;
    }
    run_remote_command(("chmod " + std::string(permission) + " " + target).c_str(), status,
                       shell_timeout_ms);
}
