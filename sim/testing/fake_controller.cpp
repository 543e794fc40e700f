/*
 * Wraps a Controller for tests and wires it to a fake serial port, a fake network and a fake
 * clock. The constructor creates a temporary root when none is given and routes the controller's
 * output. Serial bytes go to the fake line only while it is held at the controller's speed; TCP
 * bytes go to the peer mapped to their connection id. It listens on one port per TCP channel and
 * registers each accepted peer. On each fake-clock tick it notices vanished sockets and polls the
 * controller; the destructor clears every callback it set.
 */
#include "sim/testing/fake_controller.h"

#include <QTemporaryDir>
#include <vector>

#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"

namespace sim {
namespace {
// One listener per channel, each on the port tcp_port_of gives it.
constexpr Channel tcp_channels[] = {Channel::Command, Channel::Data, Channel::LowLevel};
}

FakeController::FakeController(ControllerOptions options, FakeWiring wiring)
    : wiring_(std::move(wiring)) {
    if (options.root.empty()) {
        // The member owns the temporary folder, so the root lasts as long as this object.
        temporary_root_ = std::make_unique<QTemporaryDir>();
        options.root = temporary_root_->path().toStdString();
    }
    controller_ = std::make_unique<Controller>(std::move(options));
    controller_->files().make_controller_folders();

    Controller::Output output;
    output.send = [this](Controller::ConnectionId id, const std::string& bytes) {
        if (id == Controller::serial_connection) {
            // A closed port or one at another speed loses what the controller sends.
            if (line_ != nullptr && line_->held && line_->bps == controller_->serial_bps()) {
                line_->feed(bytes);
            }
            return;
        }
        auto it = peers_.find(id);
        if (it != peers_.end()) it->second->send(bytes);
    };
    output.drop = [this](Controller::ConnectionId id) {
        auto it = peers_.find(id);
        if (it == peers_.end()) return;
        // The peer is kept alive by this copy while it is unregistered. Its callbacks are cleared
        // before close, so closing does not call back into disconnected.
        auto peer = it->second;
        peers_.erase(it);
        peer->on_receive = nullptr;
        peer->on_closed = nullptr;
        peer->close();
    };
    controller_->set_output(output);

    if (wiring_.serial != nullptr) {
        line_ = &wiring_.serial->line(wiring_.device);
        line_->on_byte = [this](platform::testing::FakeSerialLine& line, std::uint8_t byte) {
            controller_->receive_serial(std::string(1, static_cast<char>(byte)), line.bps);
        };
    }
    if (wiring_.network != nullptr) {
        for (Channel channel : tcp_channels) {
            wiring_.network->listen(
                wiring_.address, tcp_port_of(channel),
                [this, channel](std::shared_ptr<platform::testing::FakePeerEnd> peer) {
                    return accept(channel, peer);
                });
        }
    }
    // Without an installed fake clock, neither poll nor the closed-socket check ever runs.
    if (auto* clock = platform::testing::installed_fake_clock()) {
        time_hook_ = clock->add_time_hook([this] {
            notice_closed_sockets();
            controller_->poll();
        });
    }
}

FakeController::~FakeController() {
    if (auto* clock = platform::testing::installed_fake_clock();
        clock != nullptr && time_hook_ != 0) {
        clock->remove_hook(time_hook_);
    }
    if (line_ != nullptr) line_->on_byte = nullptr;
    if (wiring_.network != nullptr) {
        for (Channel channel : tcp_channels) {
            wiring_.network->stop_listening(wiring_.address, tcp_port_of(channel));
        }
    }
    for (auto& [id, peer] : peers_) {
        peer->on_receive = nullptr;
        peer->on_closed = nullptr;
    }
}

bool FakeController::accept(Channel port,
                            const std::shared_ptr<platform::testing::FakePeerEnd>& peer) {
    const Controller::ConnectionId id = controller_->accept(port);
    // A negative id means the controller refused the connection, and false tells the network so.
    if (id < 0) return false;
    peers_[id] = peer;
    peer->on_receive = [this, id](const std::string& bytes) { controller_->receive(id, bytes); };
    // A close from the peer's side removes it here and tells the controller.
    peer->on_closed = [this, id] {
        peers_.erase(id);
        controller_->disconnected(id);
    };
    return true;
}

// A socket the program deletes without closing it first ends its connection too.
void FakeController::notice_closed_sockets() {
    // Ids are gathered first because erasing from peers_ while iterating over it would invalidate
    // the loop.
    std::vector<Controller::ConnectionId> gone;
    for (const auto& [id, peer] : peers_) {
        if (!peer->connected()) gone.push_back(id);
    }
    for (Controller::ConnectionId id : gone) {
        peers_.erase(id);
        controller_->disconnected(id);
    }
}

void FakeController::install_main_program(const std::string& version) {
    RootFolder& f = files();
    f.write("/belvekem/belvekem", "version " + version + "\n");
    // The companion file holds the sum, two spaces and the path; an empty string stands in when
    // md5 gives none.
    f.write("/belvekem/belvekem.md5",
            f.md5("/belvekem/belvekem").value_or("") + "  /belvekem/belvekem\n");
}

}  // namespace sim
