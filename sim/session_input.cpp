#include "session_input.h"

#include <algorithm>

#include "sim/block_upload.h"
#include "sim/box_power.h"
#include "sim/command_escapes.h"
#include "sim/command_words.h"
#include "sim/connections.h"
#include "sim/controller_program.h"
#include "sim/low_level_program.h"
#include "sim/serial_console.h"
#include "sim/stream_upload.h"

namespace sim {
namespace {
// An access code is twelve ASCII letters.
constexpr std::size_t access_code_length = 12;
}  // namespace

void SessionInput::feed(ConnectionId id, const std::string& bytes, std::uint32_t sender_bps) {
    const Channel channel = p_.connections.find(id)->channel;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A command may reboot the box, end this connection or change the line's speed.
        Session* s = p_.connections.find(id);
        const bool serial_lost =
            channel == Channel::Serial &&
            (sender_bps != p_.connections.serial_bps() || p_.power.serial_deaf());
        if (s == nullptr || serial_lost) {
            p_.transcript.add(channel, TranscriptEntry::Kind::Ignored, bytes.substr(i));
            return;
        }
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (s->channel == Channel::Data) {
            if (s->streaming) {
                p_.stream_upload.receive(*s, bytes.substr(i));
            } else {
                p_.transcript.add(Channel::Data, TranscriptEntry::Kind::Noise, bytes.substr(i));
            }
            return;
        }
        if (SerialConsole::is_open(*s)) {
            p_.console.receive(*s, byte);
        } else if (BlockUpload::takes(*s, byte)) {
            p_.block_upload.feed(*s, byte);
        } else {
            command_byte(*s, byte);
        }
    }
    if (Session* s = p_.connections.find(id)) p_.connections.flush_noise(*s);
}

void SessionInput::command_byte(Session& s, std::uint8_t byte) {
    switch (s.framing.feed(byte)) {
        case CommandFraming::Result::Probe:
            probe(s);
            break;
        case CommandFraming::Result::Command: {
            p_.connections.flush_noise(s);
            // A copy: the command may restart the box, and the framing with it.
            const std::string full = s.framing.command();
            dispatch(s, full);
            break;
        }
        case CommandFraming::Result::None:
            break;
    }
}

void SessionInput::probe(Session& s) {
    p_.connections.flush_noise(s);
    p_.transcript.add(s.channel, TranscriptEntry::Kind::Probe, "#\x06");
    if (p_.power.phase() == BoxPhase::Running && s.channel != Channel::LowLevel) {
        p_.connections.send(s, std::string(1, p_.options.probe_answer));
    }
}

bool SessionInput::silent(const std::string& verb) const {
    for (const std::string& prefix : p_.options.faults.silent_commands) {
        if (!prefix.empty() && starts_with(verb, prefix)) return true;
    }
    return false;
}

bool SessionInput::access_code_place(const Session& s, const std::string& verb,
                                     bool low_level) const {
    if (verb == p_.options.access_code) return true;
    // The low-level program takes every command but the version question as
    // a try at its code until it serves the connection.
    if (low_level && !s.unlocked && verb != "GVN") return true;
    // A program configured with another code sends one of the same form,
    // also to the controller program when it runs instead.
    return verb.size() == access_code_length && std::all_of(verb.begin(), verb.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

void SessionInput::dispatch(Session& s, const std::string& full) {
    // The command without its leading '#' and ':' and its closing '#'.
    const std::size_t lead = full.find_first_of(":!");
    const std::string verb = full.substr(lead + (full[lead] == ':' ? 1 : 0),
                                         full.size() - lead - (full[lead] == ':' ? 2 : 1));
    const bool low_level = s.channel == Channel::LowLevel ||
                           (s.channel == Channel::Serial && p_.power.low_level_serial());
    std::string shown = full;
    if (access_code_place(s, verb, low_level)) {
        // An access code, the right one or not, is never written down.
        shown = full.substr(0, lead + 1) + "[access code]#";
    } else if (starts_with(verb, "downlem")) {
        // The chunk itself is summarised; the path stays readable.
        const std::size_t comma = full.rfind(',');
        if (comma != std::string::npos) {
            const auto chunk =
                unescape_command_text(full.substr(comma + 1, full.size() - comma - 2));
            shown = full.substr(0, comma + 1) + "[" +
                    (chunk ? upload_summary(*chunk) : "bad escapes") + "]#";
        }
    }
    p_.transcript.add(s.channel, TranscriptEntry::Kind::Command, shown);
    p_.block_upload.end(s, false);
    if (silent(verb)) return;
    if (low_level)
        p_.low_level.command(s, verb);
    else
        p_.program.command(s, verb);
}

}  // namespace sim
