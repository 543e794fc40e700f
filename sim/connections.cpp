/*
 * Keeps the box's sessions by connection id, with the serial session always present, and passes
 * sends, drops and listen changes to the transport hooks that were set, skipping unset ones.
 */
#include "connections.h"

namespace sim {
namespace {

// The speed the serial line returns to on every reset_serial.
constexpr std::uint32_t boot_bps = 9600;

}  // namespace

Connections::Connections(Transcript& transcript) : transcript_(transcript) {
    // The serial session exists from construction, so serial() can use at() without finding the
    // entry missing.
    sessions_[serial_connection] = std::make_unique<Session>(serial_connection, Channel::Serial);
}

void Connections::send(Session& s, const std::string& bytes) {
    // Empty byte strings are never handed to the transport.
    if (output_.send && !bytes.empty()) output_.send(s.id, bytes);
}

void Connections::listen(Channel port, bool on) {
    if (output_.listen) output_.listen(port, on);
}

void Connections::drop(ConnectionId id) {
    if (output_.drop) output_.drop(id);
}

Session* Connections::find(ConnectionId id) {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.get();
}

Session& Connections::open(Channel port) {
    // Ids only increase, and erase does not give them back.
    const ConnectionId id = next_id_++;
    sessions_[id] = std::make_unique<Session>(id, port);
    return *sessions_[id];
}

std::vector<ConnectionId> Connections::tcp_ids() const {
    std::vector<ConnectionId> ids;
    for (const auto& entry : sessions_) {
        if (entry.first != serial_connection) ids.push_back(entry.first);
    }
    return ids;
}

void Connections::reset_serial() {
    // Replacing the session discards everything the old serial session held.
    sessions_[serial_connection] = std::make_unique<Session>(serial_connection, Channel::Serial);
    serial_bps_ = boot_bps;
}

void Connections::flush_noise(Session& s) {
    std::string noise = s.framing.take_noise();
    if (!noise.empty()) transcript_.add(s.channel, TranscriptEntry::Kind::Noise, std::move(noise));
}

}  // namespace sim
