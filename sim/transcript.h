#pragma once
// What the stand-in received, per channel and in order, so that tests can
// assert the exact bytes the program sent. Upload payloads are summarised by
// size and md5 instead of being kept whole.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Where bytes come in: the serial line or one of the TCP ports.
enum class Channel { Serial, Command, Data, LowLevel };

// "serial", or the TCP port of the channel (tcp_port_of) in decimal.
std::string channel_name(Channel channel);

struct TranscriptEntry {
    enum class Kind {
        Command,  // one whole command, exact bytes from its first '#' or ':' to its closing '#'
        Probe,    // '#' and 0x06
        Line,     // a line typed on the serial console, without its line end
        Upload,   // a finished or abandoned upload: path, size, md5
        Noise,    // bytes dropped because they parse as nothing
        Ignored,  // bytes that arrived while nothing listened (rebooting, other speed)
        Event,    // what the controller did: connections, reboots, programs started
    };
    Channel channel;
    Kind kind;
    std::string bytes;
};

std::string kind_name(TranscriptEntry::Kind kind);

// How an upload's bytes are written down: "<size> bytes md5 <hex>".
std::string upload_summary(const std::string& bytes);

class Transcript {
  public:
    void add(Channel channel, TranscriptEntry::Kind kind, std::string bytes);
    // Something the controller did.
    void event(Channel channel, std::string text) {
        add(channel, TranscriptEntry::Kind::Event, std::move(text));
    }
    const std::vector<TranscriptEntry>& entries() const { return entries_; }
    // The bytes of every command (and probe) received, in order; on one channel or on all.
    std::vector<std::string> commands() const;
    std::vector<std::string> commands(Channel channel) const;
    // The typed console lines, in order.
    std::vector<std::string> lines() const;
    // The entries of one kind, in order. Consecutive noise, or consecutive
    // ignored bytes, on one channel make one entry.
    std::vector<std::string> of_kind(TranscriptEntry::Kind kind) const;
    // How many commands equal bytes exactly.
    int count(const std::string& bytes) const;
    void clear() { entries_.clear(); }

    // One entry as a text line: channel, kind and the bytes with every byte
    // outside printable ASCII (and the backslash) written as \xNN.
    static std::string format(const TranscriptEntry& entry);
    // Most bytes kept of one run of dropped bytes.
    static constexpr std::size_t max_dropped_kept = 4096;

  private:
    std::vector<TranscriptEntry> entries_;
};

}  // namespace sim
