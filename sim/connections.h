#pragma once
// The box's connections: the serial line, always there, and the TCP
// connections its ports took, each with its session; and the transport's
// hooks that carry what the box answers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/session.h"
#include "sim/transcript.h"

namespace sim {

class Connections {
  public:
    // What the transport does for the box.
    struct Output {
        // Bytes to the far end of a connection (on the serial line only while
        // the program's port speed equals serial_bps()).
        std::function<void(ConnectionId, const std::string&)> send;
        // Drop a TCP connection.
        std::function<void(ConnectionId)> drop;
        // A TCP port starts or stops listening.
        std::function<void(Channel, bool)> listen;
    };
    using Sessions = std::map<ConnectionId, std::unique_ptr<Session>>;

    explicit Connections(Transcript& transcript);

    void set_output(Output output) { output_ = std::move(output); }
    void send(Session& s, const std::string& bytes);
    void listen(Channel port, bool on);
    // Tells the transport to drop a TCP connection.
    void drop(ConnectionId id);

    Session* find(ConnectionId id);
    const Sessions& all() const { return sessions_; }
    // A new TCP connection on a port.
    Session& open(Channel port);
    // The id the next TCP connection gets.
    ConnectionId next_id() const { return next_id_; }
    std::vector<ConnectionId> tcp_ids() const;
    void erase(ConnectionId id) { sessions_.erase(id); }

    Session& serial() { return *sessions_.at(serial_connection); }
    // The serial line starts afresh, listening at the boot speed.
    void reset_serial();
    // Speed the serial line listens at.
    std::uint32_t serial_bps() const { return serial_bps_; }
    void set_serial_bps(std::uint32_t bps) { serial_bps_ = bps; }

    // Writes down the noise the session gathered.
    void flush_noise(Session& s);

  private:
    Transcript& transcript_;
    Output output_;
    Sessions sessions_;
    ConnectionId next_id_ = 1;
    std::uint32_t serial_bps_ = 9600;
};

}  // namespace sim
