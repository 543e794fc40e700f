#pragma once
// The main window's two socket components as tests need them without the
// window: made through the platform socket factory (real or fake), wired to
// the link's read and error handler bodies, and installed as the link's
// socket provider for the fixture's lifetime. With a fake network, install
// the FakeClock first: fake sockets hook into the clock they are made under.

#include <memory>

#include "link/Comutil.h"

namespace link_testing {

class LinkSockets final : public SocketProvider {
  public:
    LinkSockets();
    ~LinkSockets() override;
    LinkSockets(const LinkSockets&) = delete;
    LinkSockets& operator=(const LinkSockets&) = delete;

    platform::ClientSocket* command_socket() override { return command_.get(); }
    platform::ClientSocket* data_socket() override { return data_.get(); }

    // Deletes both sockets and makes new ones with the same handlers, as the
    // low-level update does after a reboot.
    void recreate();

  private:
    std::unique_ptr<platform::ClientSocket> command_;
    std::unique_ptr<platform::ClientSocket> data_;
    SocketProvider* previous_;
};

}  // namespace link_testing
