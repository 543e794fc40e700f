/*
 * Gives tests the link's command and data sockets without a window: each is made by the platform
 * factory and feeds its own receive queue, and the fixture stays installed as the socket provider
 * until it is destroyed.
 */
#include "link_sockets.h"

namespace link_testing {
namespace {

std::unique_ptr<platform::ClientSocket> make_socket(std::deque<std::uint8_t>& queue) {
    auto socket = platform::make_client_socket();
    // The queue is captured by reference, so it must outlive the socket.
    socket->OnRead = [&queue](platform::ClientSocket& sender) {
        append_received_bytes(sender, queue);
    };
    socket->OnError = [](platform::ClientSocket&, platform::SocketErrorKind, int& error_code) {
        clear_socket_error(error_code);
    };
    return socket;
}

}  // namespace

LinkSockets::LinkSockets() : previous_(socket_provider()) {
    recreate();
    set_socket_provider(this);
}

LinkSockets::~LinkSockets() {
    set_socket_provider(previous_);
    release_link_socket(command_.get());
    release_link_socket(data_.get());
}

void LinkSockets::recreate() {
    release_link_socket(command_.get());
    release_link_socket(data_.get());
    command_.reset();
    data_.reset();
    command_ = make_socket(command_receive_queue);
    data_ = make_socket(data_receive_queue);
}

}  // namespace link_testing
