/*
 * Emulates single shell lines against a RootFolder instead of a real shell. run first compares the
 * whole line with a fixed log-rotation script, which rotate_logs reproduces on the folder.
 * Otherwise it splits the line into words and matches a small set of commands by name and word
 * count. It returns an exit status and, for reboot or init 3, an action for the caller. cwd
 * changes only on a successful cd, and unmatched lines come back with status 0 and known set to
 * false.
 */
#include "shell_interpreter.h"

#include <cctype>
#include <vector>

namespace sim {
namespace {

// Splits on spaces, tabs, CR and LF, with no quoting, so "rm 'a b'" gives the words rm, 'a and b';
// runs of separators give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// False when the string is too short: ("12345", 3, 3) needs six characters, so it is false.
bool all_digits(const std::string& s, std::size_t from, std::size_t count) {
    if (s.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) return false;
    }
    return true;
}

// Callers check the digits with all_digits first, so stoi here gets only digits.
int number(const std::string& s, std::size_t from, std::size_t count) {
    return std::stoi(s.substr(from, count));
}

// chmod's mode: octal digits, or clauses like a+x, u+rw, go-w joined by ','.
// Gives false for anything else; op is '+', '-' or '='.
struct ModeChange {
    // The permission bits, within 0777, that op sets, clears or assigns.
    unsigned mask = 0;
    char op = '=';
};

// Octal text of up to four digits is masked to 0777, so "4755" gives mask 0755 with '='. Symbolic
// clauses combine who and what bits: "go-w" gives who 0077 and what 0222, so mask 0022 with '-'.
bool parse_mode(const std::string& text, std::vector<ModeChange>& out) {
    if (text.empty()) return false;
    if (text.find_first_not_of("01234567") == std::string::npos) {
        if (text.size() > 4) return false;
        out.push_back({static_cast<unsigned>(std::stoul(text, nullptr, 8)) & 0777U, '='});
        return true;
    }
    std::size_t i = 0;
    // The loop leaves only by a return; a trailing comma, as in "u+x,", starts a clause with no
    // operator and gives false.
    while (i <= text.size()) {
        unsigned who = 0;
        while (i < text.size() && std::string("ugoa").find(text[i]) != std::string::npos) {
            if (text[i] == 'u') who |= 0700U;
            if (text[i] == 'g') who |= 0070U;
            if (text[i] == 'o') who |= 0007U;
            if (text[i] == 'a') who |= 0777U;
            ++i;
        }
        // A clause with no who letters applies to all three, so "+x" gives mask 0111.
        if (who == 0) who = 0777U;
        if (i >= text.size() || std::string("+-=").find(text[i]) == std::string::npos) return false;
        const char op = text[i++];
        unsigned what = 0;
        while (i < text.size() && std::string("rwx").find(text[i]) != std::string::npos) {
            if (text[i] == 'r') what |= 0444U;
            if (text[i] == 'w') what |= 0222U;
            if (text[i] == 'x') what |= 0111U;
            ++i;
        }
        out.push_back({who & what, op});
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
    return false;
}

// The folder form of a target: "mv a /dir" moves into /dir.
std::string target_in(const RootFolder& files, const std::string& from, const std::string& to,
                      const std::string& cwd) {
    // When to is an existing folder, the last component of from is appended: "mv /a/b.txt /dir"
    // targets "/dir/b.txt"; otherwise to is used as given.
    if (!files.is_directory(to, cwd)) return to;
    const std::size_t slash = from.find_last_of('/');
    return to + "/" + (slash == std::string::npos ? from : from.substr(slash + 1));
}

}  // namespace

// Matched byte for byte in run; any change in spacing makes the line go through word matching
// instead.
const std::string& ShellInterpreter::log_rotation_line() {
    static const std::string line =
        "if uname -r | grep -q '^2.6.33-ARCH$';then  for n in {1..5};"
        " do   /usr/sbin/logrotate -f /etc/logrotate.conf;"
        " done; if [ ! -f /etc/rc.d/functions.d/adjlogs ];"
        " then   echo -e \"adjlogs() {\\n        /usr/sbin/logrotate -f "
        "/etc/logrotate.conf\\n}\\nadd_hook multi_start adjlogs\\n\" > "
        "/etc/rc.d/functions.d/adjlogs;"
        " fi;fi;if sed 's/^weekly/daily /' /etc/logrotate.conf > /etc/logrotate.conf.new;"
        "then  if [ $(wc -c </etc/logrotate.conf) -eq $(wc -c </etc/logrotate.conf.new) ];"
        "then   cmp -s /etc/logrotate.conf /etc/logrotate.conf.new;"
        "  if [ $? -ne 0 ]; then    mv -f /etc/logrotate.conf.new /etc/logrotate.conf;"
        "  else    rm /etc/logrotate.conf.new;  fi;"
        " fi;fi;";
    return line;
}

ShellResult ShellInterpreter::rotate_logs() {
    // Weekly rotations become daily ones, in a copy that replaces the file
    // only when it has the same size and differs; an equal copy is removed.
    const std::string conf = "/etc/logrotate.conf";
    const std::string copy = "/etc/logrotate.conf.new";
    const auto text = files_.read(conf);
    if (!text) {
        // The redirection made the copy before sed failed on the missing file.
        if (files_.is_directory("/etc")) files_.write(copy, "");
        return {};
    }
    std::string changed;
    std::size_t start = 0;
    // Rebuilds the file line by line, keeping each newline. "daily " has the same six characters
    // as "weekly", so "weekly\nrotate 4\n" becomes "daily \nrotate 4\n" at the same size.
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        end = end == std::string::npos ? text->size() : end + 1;
        std::string line = text->substr(start, end - start);
        if (line.rfind("weekly", 0) == 0) line.replace(0, 6, "daily ");
        changed += line;
        start = end;
    }
    files_.write(copy, changed);
    // With equal sizes, a changed copy replaces the file and an unchanged one is removed.
    if (changed.size() == text->size()) {
        if (changed != *text)
            files_.rename(copy, conf);
        else
            files_.remove(copy);
    }
    return {};
}

ShellResult ShellInterpreter::run(const std::string& line, std::string& cwd) {
    using Action = ShellResult::Action;
    // Checked before splitting, since the script would otherwise fall apart into words.
    if (line == log_rotation_line()) return rotate_logs();
    const std::vector<std::string> w = words(line);
    if (w.empty()) return {};
    const std::string& cmd = w[0];

    // Only a bare "reboot" and exactly "shutdown -r now" reboot; "reboot -f" falls through to
    // unknown.
    if (cmd == "reboot" && w.size() == 1) return {0, Action::Reboot};
    if (cmd == "shutdown" && w.size() == 3 && w[1] == "-r" && w[2] == "now")
        return {0, Action::Reboot};
    if (cmd == "init" && w.size() == 2 && w[1] == "3") return {0, Action::RestartProgram};
    // The low-level program keeps the box once entered; runlevel 4 asks no more.
    if (cmd == "init" && w.size() == 2 && w[1] == "4") return {};

    // A bare cd goes to /root. A target that does not resolve or is not a folder gives status 1
    // and leaves cwd as it was.
    if (cmd == "cd" && w.size() <= 2) {
        const std::string target = w.size() == 2 ? w[1] : "/root";
        const auto resolved = RootFolder::resolve(target, cwd);
        if (!resolved || !files_.is_directory(*resolved)) return {1};
        cwd = *resolved;
        return {};
    }
    if (cmd == "chmod" && w.size() >= 3) {
        std::vector<ModeChange> changes;
        if (!parse_mode(w[1], changes)) return {1};
        int status = 0;
        // Every change is applied to every file; a failure sets status 1, but the remaining files
        // are still changed.
        for (std::size_t i = 2; i < w.size(); ++i) {
            for (const ModeChange& c : changes) {
                if (!files_.change_mode(w[i], c.mask, c.op, cwd)) status = 1;
            }
        }
        return {status};
    }
    if (cmd == "mv" || cmd == "cp") {
        std::vector<std::string> args(w.begin() + 1, w.end());
        // Only a leading -f is dropped, and exactly two operands must remain, so "cp a b c" gives
        // status 1.
        if (!args.empty() && args[0] == "-f") args.erase(args.begin());
        if (args.size() != 2) return {1};
        const std::string to = target_in(files_, args[0], args[1], cwd);
        const bool ok =
            cmd == "mv" ? files_.rename(args[0], to, cwd) : files_.copy(args[0], to, cwd);
        return {ok ? 0 : 1};
    }
    if (cmd == "rm") {
        std::vector<std::string> args(w.begin() + 1, w.end());
        const bool force = !args.empty() && args[0] == "-f";
        if (force) args.erase(args.begin());
        // A bare "rm -f" succeeds and a bare "rm" fails.
        if (args.empty()) return {force ? 0 : 1};
        int status = 0;
        for (const std::string& a : args) {
            // With -f, a missing file does not set status 1, but a file that exists and cannot be
            // removed still does.
            if (!files_.remove(a, cwd) && !(force && !files_.exists(a, cwd))) status = 1;
        }
        return {status};
    }
    if (cmd == "touch" && w.size() == 4 && w[1] == "-t") {
        // [CC]YYMMDDhhmm[.ss] as the program writes it: twelve digits, a point, two.
        const std::string& t = w[2];
        const bool with_seconds = t.size() == 15 && t[12] == '.' && all_digits(t, 13, 2);
        if (!all_digits(t, 0, 12) || (t.size() != 12 && !with_seconds)) return {1};
        // Year from digits 0–3, month 4–5, day 6–7, hour 8–9 and minute 10–11; seconds come from
        // digits 13–14, or 0 for a twelve-digit stamp.
        const bool ok = files_.set_modified(w[3], number(t, 0, 4), number(t, 4, 2), number(t, 6, 2),
                                            number(t, 8, 2), number(t, 10, 2),
                                            with_seconds ? number(t, 13, 2) : 0, cwd);
        return {ok ? 0 : 1};
    }
    if (cmd == "md5sum" && (w.size() == 2 || (w.size() == 4 && w[2] == ">"))) {
        const auto sum = files_.md5(w[1], cwd);
        if (w.size() == 4) {
            // The redirected text is the sum, two spaces, the path and a newline; when there is no
            // sum, an empty file is written and the status is 1.
            const std::string text = sum ? *sum + "  " + w[1] + "\n" : std::string();
            if (!files_.write(w[3], text, cwd)) return {1};
        }
        return {sum ? 0 : 1};
    }
    // Running a program: an existing file named by a path. It is not run on
    // the host; the transcript shows that it was started.
    if (w.size() == 1 && cmd.find('/') != std::string::npos) {
        const auto size = files_.size(cmd, cwd);
        // Status 127 when the path names no file.
        return {size ? 0 : 127};
    }
    // The only case that sets known to false.
    return {0, Action::None, false};
}

}  // namespace sim
