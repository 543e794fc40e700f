/*
 * Fakes client sockets on an in-memory network so that tests can script the far end of each
 * connection. The program's calls only change a socket's state or hand bytes straight to the
 * peer's callbacks. Everything the program should see as an event waits for pump, which the
 * installed FakeClock runs as a pump hook: the connect result, bytes the peer queued, injected
 * errors and a peer's close. FakeNetwork installs its factory, keeps listeners by address and
 * port, and tracks live sockets. A socket and its FakePeerEnd point at each other until drop_peer
 * cuts the link, so either side may be destroyed first.
 */
#include "fake_client_socket.h"

#include <algorithm>
#include <cstring>

#include "fake_clock.h"

namespace platform::testing {
namespace {
// Listener key: "host" with port 80 gives "host:80", so one address on two ports gives two
// listeners.
std::string key(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}
// Error codes as a socket would report them.
constexpr int connection_refused = 10061;
constexpr int connection_reset = 10054;
}  // namespace

void FakePeerEnd::send(const std::string& bytes) {
    // Bytes sent after the socket has dropped this end are discarded.
    if (socket_ != nullptr) socket_->incoming_ += bytes;
}

void FakePeerEnd::close() {
    if (socket_ != nullptr) socket_->peer_closed_ = true;
}

bool FakePeerEnd::connected() const {
    return socket_ != nullptr && socket_->Active();
}

class FakeNetwork::Factory final : public SocketFactory {
  public:
    explicit Factory(FakeNetwork& network) : network_(network) {}
    std::unique_ptr<ClientSocket> create_socket() override {
        return std::make_unique<FakeClientSocket>(&network_);
    }

  private:
    FakeNetwork& network_;
};

FakeNetwork::FakeNetwork()
    : factory_(std::make_unique<Factory>(*this)), previous_(&platform::socket_factory()) {
    platform::set_socket_factory(factory_.get());
}

FakeNetwork::~FakeNetwork() {
    platform::set_socket_factory(previous_);
    // Sockets that outlive the network stop touching it: with a null network their destructor
    // skips the list, and pump finds no listener, so a later connect is refused.
    for (FakeClientSocket* s : sockets_) s->network_ = nullptr;
}

void FakeNetwork::listen(const std::string& address, int port, Listener listener) {
    listeners_[key(address, port)] = std::move(listener);
}

void FakeNetwork::stop_listening(const std::string& address, int port) {
    listeners_.erase(key(address, port));
}

const FakeNetwork::Listener* FakeNetwork::listener(const std::string& address, int port) const {
    auto it = listeners_.find(key(address, port));
    return it == listeners_.end() ? nullptr : &it->second;
}

std::vector<FakeClientSocket*> FakeNetwork::sockets() const {
    return sockets_;
}

FakeClientSocket::FakeClientSocket(FakeNetwork* network) : network_(network) {
    if (network_ != nullptr) network_->sockets_.push_back(this);
    // Without an installed clock no hook is added and hook_id_ stays 0, so only a direct call to
    // pump delivers events.
    if (FakeClock* clock = installed_fake_clock()) {
        hook_id_ = clock->add_pump_hook([this] { pump(); });
    }
}

FakeClientSocket::~FakeClientSocket() {
    // Unlinks the peer first, so a FakePeerEnd still held by the test reports not connected and
    // its send and close do nothing.
    drop_peer();
    if (network_ != nullptr) {
        auto& list = network_->sockets_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Hook ids start at 1, so 0 means no hook was added.
    if (FakeClock* clock = installed_fake_clock(); clock != nullptr && hook_id_ != 0) {
        clock->remove_hook(hook_id_);
    }
}

void FakeClientSocket::Open() {
    // Reopening drops the previous connection with its undelivered bytes and pending close; the
    // connect itself happens at the next pump.
    drop_peer();
    ++opens;
    state_ = State::Connecting;
    incoming_.clear();
    peer_closed_ = false;
}

void FakeClientSocket::Close() {
    const bool was_connected = state_ == State::Connected;
    state_ = State::Closed;
    // The peer hears of a close only when a connection was made; closing while connecting tells no
    // one.
    if (was_connected && peer_ && peer_->on_closed) peer_->on_closed();
    drop_peer();
}

int FakeClientSocket::SendBuf(const void* buffer, int count) {
    if (state_ != State::Connected || count <= 0) return 0;
    int taken = count;
    // With count 100 and send_limit 30, 30 bytes are taken and the program must offer the other 70
    // again; send_limit 0 takes nothing.
    if (send_limit >= 0) taken = std::min(taken, send_limit);
    if (taken == 0) return 0;
    const std::string piece(static_cast<const char*>(buffer), static_cast<std::size_t>(taken));
    sent += piece;
    if (peer_ && peer_->on_receive) peer_->on_receive(piece);
    return taken;
}

int FakeClientSocket::ReceiveBuf(void* buffer, int count) {
    // Copies no more than has been delivered: count 10 with 4 bytes waiting copies 4 and returns
    // 4.
    const int n = std::min<int>(count, static_cast<int>(receive_.size()));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int i = 0; i < n; ++i) {
        out[i] = receive_.front();
        receive_.pop_front();
    }
    return n;
}

void FakeClientSocket::inject_error(SocketErrorKind kind, int code) {
    errors_.emplace_back(kind, code);
}

void FakeClientSocket::raise_error(SocketErrorKind kind, int code) {
    int error_code = code;
    // OnError takes the code by reference, so it gets a copy and the caller's code is untouched.
    if (OnError) OnError(*this, kind, error_code);
}

void FakeClientSocket::drop_peer() {
    if (peer_) peer_->socket_ = nullptr;
    peer_.reset();
}

void FakeClientSocket::pump() {
    bool delivered = false;
    // Order of delivery: connect, injected errors, data, then a peer's close, so bytes the peer
    // sent before closing reach OnRead before the Disconnect error.
    if (state_ == State::Connecting) {
        delivered = true;
        const FakeNetwork::Listener* listener =
            network_ != nullptr ? network_->listener(Address, Port) : nullptr;
        auto end = std::make_shared<FakePeerEnd>(*this);
        if (listener != nullptr && (*listener)(end)) {
            peer_ = end;
            state_ = State::Connected;
        } else {
            // A missing or refusing listener leaves its copy of the end unlinked, so it reads as
            // disconnected.
            end->socket_ = nullptr;
            state_ = State::Closed;
            raise_error(SocketErrorKind::Connect, connection_refused);
        }
    }
    // Injected errors are raised in the order given, whatever the socket's state.
    while (!errors_.empty()) {
        delivered = true;
        const auto [kind, code] = errors_.front();
        errors_.pop_front();
        raise_error(kind, code);
    }
    if (state_ == State::Connected && !incoming_.empty()) {
        delivered = true;
        // Everything the peer queued since the last pump arrives together, with one OnRead.
        for (char c : incoming_) receive_.push_back(static_cast<std::uint8_t>(c));
        incoming_.clear();
        if (OnRead) OnRead(*this);
    }
    if (state_ == State::Connected && peer_closed_) {
        delivered = true;
        state_ = State::Closed;
        drop_peer();
        raise_error(SocketErrorKind::Disconnect, connection_reset);
    }
    // A delivered event ends an event wait, as it wakes a real one.
    if (FakeClock* clock = installed_fake_clock(); delivered && clock != nullptr) {
        clock->note_event();
    }
}

}  // namespace platform::testing
