#pragma once
// Fake client sockets for tests. A FakeNetwork maps address:port to a
// listener; a socket that opens there connects at the next pump and the
// listener gets the socket's far end to script. Events reach the program only
// while the installed FakeClock pumps, as real socket events do.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/client_socket.h"

namespace platform::testing {

class FakeClientSocket;

// The far end of one fake connection, as the peer sees it.
class FakePeerEnd {
  public:
    explicit FakePeerEnd(FakeClientSocket& socket) : socket_(&socket) {}
    // Queues bytes for the program; delivered through the read event at the next pump.
    void send(const std::string& bytes);
    // Drops the connection; the program sees it at the next pump.
    void close();
    bool connected() const;
    // Called with each piece the program sends.
    std::function<void(const std::string& bytes)> on_receive;
    std::function<void()> on_closed;

  private:
    friend class FakeClientSocket;
    FakeClientSocket* socket_;
};

class FakeNetwork {
  public:
    // Gives the listener the new connection's far end; false refuses it.
    using Listener = std::function<bool(std::shared_ptr<FakePeerEnd> peer)>;

    // Installs itself as the platform socket factory until destroyed.
    FakeNetwork();
    ~FakeNetwork();
    FakeNetwork(const FakeNetwork&) = delete;
    FakeNetwork& operator=(const FakeNetwork&) = delete;

    void listen(const std::string& address, int port, Listener listener);
    void stop_listening(const std::string& address, int port);
    const Listener* listener(const std::string& address, int port) const;

    // Sockets made through the factory, newest last.
    std::vector<FakeClientSocket*> sockets() const;

  private:
    friend class FakeClientSocket;
    std::map<std::string, Listener> listeners_;
    std::vector<FakeClientSocket*> sockets_;
    class Factory;
    std::unique_ptr<Factory> factory_;
    SocketFactory* previous_;
};

class FakeClientSocket final : public ClientSocket {
  public:
    explicit FakeClientSocket(FakeNetwork* network = nullptr);
    ~FakeClientSocket() override;

    bool Active() const override { return state_ == State::Connected; }
    void Open() override;
    void Close() override;
    int SendBuf(const void* buffer, int count) override;
    int ReceiveLength() override { return static_cast<int>(receive_.size()); }
    int ReceiveBuf(void* buffer, int count) override;

    // Test side.
    std::string sent;     // every byte the program's SendBuf took
    int send_limit = -1;  // most bytes one SendBuf takes; 0 stalls; -1 no limit
    int opens = 0;
    void inject_error(SocketErrorKind kind, int code);
    std::shared_ptr<FakePeerEnd> peer() const { return peer_; }

    // Delivers what is due: connection, received bytes, errors, a peer's close.
    void pump();

  private:
    friend class FakePeerEnd;
    friend class FakeNetwork;
    enum class State { Closed, Connecting, Connected };
    State state_ = State::Closed;
    FakeNetwork* network_;
    std::shared_ptr<FakePeerEnd> peer_;
    std::string incoming_;              // queued by the peer, not yet delivered
    std::deque<std::uint8_t> receive_;  // delivered, waiting for ReceiveBuf
    std::deque<std::pair<SocketErrorKind, int>> errors_;
    bool peer_closed_ = false;
    int hook_id_ = 0;
    void raise_error(SocketErrorKind kind, int code);
    void drop_peer();
};

}  // namespace platform::testing
