#pragma once
// The client socket component the link drives: a non-blocking TCP client whose
// read and error events are delivered only while messages are pumped.

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class SocketErrorKind { General, Send, Receive, Connect, Disconnect, Accept };

class ClientSocket {
  public:
    // Read event: bytes are waiting; take them with ReceiveLength/ReceiveBuf.
    using ReadHandler = std::function<void(ClientSocket& sender)>;
    // Error event: a handler that sets error_code to 0 swallows the error; a
    // socket error never throws, it shows as a failed open, send or read.
    using ErrorHandler =
        std::function<void(ClientSocket& sender, SocketErrorKind kind, int& error_code)>;

    virtual ~ClientSocket() = default;

    std::string Address;
    int Port = 0;
    ReadHandler OnRead;
    ErrorHandler OnError;

    // True while connected.
    virtual bool Active() const = 0;
    // Starts connecting to Address:Port; the result shows later through Active.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Bytes taken for sending; 0 or less when nothing was taken.
    virtual int SendBuf(const void* buffer, int count) = 0;
    // Bytes waiting to be taken.
    virtual int ReceiveLength() = 0;
    // Bytes copied into buffer, or -1.
    virtual int ReceiveBuf(void* buffer, int count) = 0;
};

class SocketFactory {
  public:
    virtual ~SocketFactory() = default;
    virtual std::unique_ptr<ClientSocket> create_socket() = 0;
};

SocketFactory& socket_factory();
// Installs f (not owned); nullptr puts the real one back.
void set_socket_factory(SocketFactory* f);

inline std::unique_ptr<ClientSocket> make_client_socket() {
    return socket_factory().create_socket();
}

}  // namespace platform
