/*
 * Keeps the transcript's entries in arrival order and gives filtered views of them, plus the text
 * names used when an entry is written out as a line. add merges consecutive dropped bytes of one
 * kind on one channel into a single entry capped at max_dropped_kept, and appends every other
 * entry as it comes. commands, lines, of_kind and count scan the whole list on each call, so their
 * cost grows with the transcript. format turns one entry into a "channel kind bytes" line that
 * splits cleanly on its first two spaces.
 */
#include "transcript.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/controller.h"

namespace sim {

// The three TCP channels share one branch and are named by their port number. The "?" after the
// switch is reached only for a value outside the enumerators.
std::string channel_name(Channel channel) {
    switch (channel) {
        case Channel::Serial:
            return "serial";
        case Channel::Command:
        case Channel::Data:
        case Channel::LowLevel:
            return std::to_string(tcp_port_of(channel));
    }
    return "?";
}

// These names form the second field of every line that format writes.
std::string kind_name(TranscriptEntry::Kind kind) {
    using K = TranscriptEntry::Kind;
    switch (kind) {
        case K::Command:
            return "command";
        case K::Probe:
            return "probe";
        case K::Line:
            return "line";
        case K::Upload:
            return "upload";
        case K::Noise:
            return "noise";
        case K::Ignored:
            return "ignored";
        case K::Event:
            return "event";
    }
    return "?";
}

// toHex gives the md5 as 32 lowercase hex digits after the byte count.
std::string upload_summary(const std::string& bytes) {
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Md5);
    return std::to_string(bytes.size()) + " bytes md5 " + md5.toHex().toStdString();
}

void Transcript::add(Channel channel, TranscriptEntry::Kind kind, std::string bytes) {
    // Dropped bytes arrive one by one on a serial line: a run of them is one
    // entry, and no more of it is kept than a reader can use.
    const bool dropped =
        kind == TranscriptEntry::Kind::Noise || kind == TranscriptEntry::Kind::Ignored;
    // The merge happens only when the last entry has the same channel and the same kind. Noise
    // followed by ignored bytes, or by noise on another channel, starts a new entry.
    if (dropped && !entries_.empty() && entries_.back().channel == channel &&
        entries_.back().kind == kind) {
        std::string& run = entries_.back().bytes;
        // Appends at most the room left. Example: a run of 4000 bytes plus 200 new ones takes 96
        // of them. Once the run holds 4096 bytes the min gives 4096, nothing more is kept, yet the
        // run still stays a single entry.
        run.append(bytes, 0, max_dropped_kept - std::min(run.size(), max_dropped_kept));
        return;
    }
    // The first entry of a run is cut to the same cap.
    if (dropped && bytes.size() > max_dropped_kept) bytes.resize(max_dropped_kept);
    entries_.push_back({channel, kind, std::move(bytes)});
}

std::vector<std::string> Transcript::commands() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        // Probes count as commands here, so count and the test helpers see them too.
        if (e.kind == TranscriptEntry::Kind::Command || e.kind == TranscriptEntry::Kind::Probe) {
            out.push_back(e.bytes);
        }
    }
    return out;
}

std::vector<std::string> Transcript::commands(Channel channel) const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        if (e.channel == channel &&
            (e.kind == TranscriptEntry::Kind::Command || e.kind == TranscriptEntry::Kind::Probe)) {
            out.push_back(e.bytes);
        }
    }
    return out;
}

std::vector<std::string> Transcript::lines() const {
    return of_kind(TranscriptEntry::Kind::Line);
}

std::vector<std::string> Transcript::of_kind(TranscriptEntry::Kind kind) const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        if (e.kind == kind) out.push_back(e.bytes);
    }
    return out;
}

int Transcript::count(const std::string& bytes) const {
    int n = 0;
    // Compares whole entries exactly against the commands of every channel, probes included.
    for (const auto& c : commands()) n += c == bytes ? 1 : 0;
    return n;
}

std::string Transcript::format(const TranscriptEntry& entry) {
    std::string out = channel_name(entry.channel) + " " + kind_name(entry.kind) + " ";
    for (char c : entry.bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        // The backslash is escaped as well, so "\x" in the output always starts an escape and the
        // bytes can be read back. Example: a serial probe, '#' then 0x06, becomes "serial probe
        // #\x06", in uppercase hex.
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out.push_back(c);
        } else {
            // Room for the four characters of "\xNN" plus the terminating NUL.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace sim
