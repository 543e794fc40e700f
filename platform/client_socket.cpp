#include "client_socket.h"

#include <QTcpSocket>

namespace platform {
namespace {

// Beyond this many unsent bytes the socket takes nothing more, as a socket
// whose send buffer is full would; QTcpSocket alone would buffer without end.
constexpr qint64 max_unsent_bytes = 256 * 1024;

SocketErrorKind kind_of(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            return SocketErrorKind::Connect;
        case QAbstractSocket::RemoteHostClosedError:
            return SocketErrorKind::Disconnect;
        default:
            return SocketErrorKind::General;
    }
}

class QtClientSocket final : public ClientSocket {
  public:
    QtClientSocket() {
        // The controller's protocols are exchanges of small writes, each
        // waiting for the answer to the one before: without this the system
        // holds back a small write until the previous one is acknowledged,
        // which costs a delayed acknowledgement (tens of ms) per frame.
        QObject::connect(&socket_, &QTcpSocket::connected,
                         [this] { socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            if (OnRead) OnRead(*this);
        });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError error) {
                             int code = static_cast<int>(error) + 1;
                             if (OnError) OnError(*this, kind_of(error), code);
                         });
    }
    ~QtClientSocket() override { socket_.abort(); }

    bool Active() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
    void Open() override {
        socket_.abort();
        socket_.connectToHost(QString::fromStdString(Address), static_cast<quint16>(Port));
    }
    void Close() override { socket_.disconnectFromHost(); }
    int SendBuf(const void* buffer, int count) override {
        if (!Active() || count <= 0) return 0;
        if (socket_.bytesToWrite() >= max_unsent_bytes) return 0;
        const qint64 taken = socket_.write(static_cast<const char*>(buffer), count);
        // Hand the bytes to the system now rather than at the next event-loop pass.
        socket_.flush();
        return static_cast<int>(taken);
    }
    int ReceiveLength() override { return static_cast<int>(socket_.bytesAvailable()); }
    int ReceiveBuf(void* buffer, int count) override {
        if (count <= 0) return 0;
        return static_cast<int>(socket_.read(static_cast<char*>(buffer), count));
    }

  private:
    QTcpSocket socket_;
};

class QtSocketFactory final : public SocketFactory {
  public:
    std::unique_ptr<ClientSocket> create_socket() override {
        return std::make_unique<QtClientSocket>();
    }
};

QtSocketFactory& real_factory() {
    static QtSocketFactory instance;
    return instance;
}

SocketFactory* installed = nullptr;

}  // namespace

SocketFactory& socket_factory() {
    return installed != nullptr ? *installed : real_factory();
}

void set_socket_factory(SocketFactory* f) {
    installed = f;
}

}  // namespace platform
