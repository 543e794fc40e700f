#pragma once
// The program's end of a line to the stand-in, through the platform's serial
// port and client socket, so the same test code runs over the fakes and over
// real TCP.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/client_socket.h"
#include "platform/serial_port.h"

namespace simtest {

class SerialClient {
  public:
    bool open(const std::string& device, std::uint32_t bps, std::uint32_t timeout_ms = 100);
    void close();
    bool write(const std::string& bytes);
    std::optional<std::uint8_t> read_byte(std::uint32_t timeout_ms);
    // Up to and including term, or what came within the time-out.
    std::string read_until(char term, std::uint32_t timeout_ms);
    // Everything that comes within ms.
    std::string read_for(std::uint32_t ms);

  private:
    std::unique_ptr<platform::SerialPort> port_;
};

class SocketClient {
  public:
    SocketClient();
    bool connect(const std::string& address, int port, std::uint32_t timeout_ms = 2000);
    bool active() const { return socket_->Active(); }
    void close();
    bool write(const std::string& bytes);
    std::string read_until(char term, std::uint32_t timeout_ms);
    std::string read_for(std::uint32_t ms);
    // Waits until the far end has closed the connection.
    bool wait_closed(std::uint32_t timeout_ms);

  private:
    std::unique_ptr<platform::ClientSocket> socket_;
    std::string received_;
    void pump();
};

}  // namespace simtest
