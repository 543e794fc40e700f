/*
 * Provides test-side clients that talk to the fake controller over a platform serial port or
 * client socket. The serial client polls read_byte until a deadline measured in ticks. The socket
 * client is event driven: its OnRead handler appends to received_ whenever pump processes platform
 * messages, and its reads take data from that buffer. Every wait measures the ticks elapsed since
 * its own start.
 */
#include "sim_clients.h"

#include "platform/clock.h"

namespace simtest {
namespace {
bool expired(std::uint32_t start, std::uint32_t timeout_ms) {
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps; the
    // limit counts as passed only once it is exceeded.
    return platform::tick_count() - start > timeout_ms;
}
}  // namespace

bool SerialClient::open(const std::string& device, std::uint32_t bps, std::uint32_t timeout_ms) {
    // Each open makes a new port. If any setup step fails the port is dropped, so later calls see
    // no port and fail or return nothing.
    port_ = platform::make_serial_port();
    platform::SerialTimeouts t;
    // The port's own read and write timeouts are set from timeout_ms.
    t.read_total_constant = timeout_ms;
    t.write_total_constant = timeout_ms;
    if (!port_->open(device) || !port_->set_line(bps) || !port_->set_timeouts(t)) {
        port_.reset();
        return false;
    }
    return true;
}

void SerialClient::close() {
    if (port_) port_->close();
    port_.reset();
}

bool SerialClient::write(const std::string& bytes) {
    if (!port_) return false;
    // Bytes go out one at a time, stopping at the first failure, so a false result can follow a
    // partial send.
    for (char c : bytes) {
        if (!port_->write_byte(static_cast<std::uint8_t>(c))) return false;
    }
    return true;
}

std::optional<std::uint8_t> SerialClient::read_byte(std::uint32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    std::uint8_t b = 0;
    // With no open port the loop is skipped. Otherwise one read is tried before the deadline is
    // checked, so a zero timeout still gets one attempt.
    while (port_) {
        if (port_->read_byte(b)) return b;
        if (expired(start, timeout_ms)) break;
    }
    return std::nullopt;
}

std::string SerialClient::read_until(char term, std::uint32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    std::string out;
    while (!expired(start, timeout_ms)) {
        // Each byte read is given only the time left, so the whole call stays within timeout_ms.
        const auto b = read_byte(timeout_ms - (platform::tick_count() - start));
        if (!b) break;
        out.push_back(static_cast<char>(*b));
        // The terminator is kept in the returned text.
        if (static_cast<char>(*b) == term) break;
    }
    return out;
}

std::string SerialClient::read_for(std::uint32_t ms) {
    const std::uint32_t start = platform::tick_count();
    std::string out;
    while (!expired(start, ms)) {
        const auto b = read_byte(ms - (platform::tick_count() - start));
        if (!b) break;
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

SocketClient::SocketClient() : socket_(platform::make_client_socket()) {
    // The buffer is sized to the announced length, or zero if that is negative, and only the bytes
    // actually received are appended.
    socket_->OnRead = [this](platform::ClientSocket& s) {
        const int n = s.ReceiveLength();
        std::string buffer(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        const int got = s.ReceiveBuf(buffer.data(), n);
        if (got > 0) received_.append(buffer.data(), static_cast<std::size_t>(got));
    };
    socket_->OnError = [](platform::ClientSocket&, platform::SocketErrorKind, int& code) {
        // The error is answered by zeroing the code; the client then judges the connection only by
        // Active() and the data that has arrived.
        code = 0;
    };
}

void SocketClient::pump() {
    // Processing messages lets the socket's events fire, and the 1 ms sleep keeps the waiting
    // loops from spinning.
    platform::process_messages();
    platform::sleep_ms(1);
}

bool SocketClient::connect(const std::string& address, int port, std::uint32_t timeout_ms) {
    socket_->Address = address;
    socket_->Port = port;
    socket_->Open();
    const std::uint32_t start = platform::tick_count();
    while (!socket_->Active() && !expired(start, timeout_ms)) pump();
    return socket_->Active();
}

void SocketClient::close() {
    socket_->Close();
    // One pump after Close lets the closing events be delivered.
    pump();
}

bool SocketClient::write(const std::string& bytes) {
    std::size_t done = 0;
    const std::uint32_t start = platform::tick_count();
    // A fixed 5 s limit applies. Partial sends advance done, and the result is true only if every
    // byte went out.
    while (done < bytes.size() && !expired(start, 5000)) {
        const int n = socket_->SendBuf(bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n > 0) done += static_cast<std::size_t>(n);
        pump();
    }
    return done == bytes.size();
}

std::string SocketClient::read_until(char term, std::uint32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    for (;;) {
        // Returns up to and including the first terminator and leaves the rest buffered for the
        // next call. On time-out it hands over everything buffered, without a terminator.
        const std::size_t at = received_.find(term);
        if (at != std::string::npos) {
            std::string out = received_.substr(0, at + 1);
            received_.erase(0, at + 1);
            return out;
        }
        if (expired(start, timeout_ms)) break;
        pump();
    }
    std::string out;
    out.swap(received_);
    return out;
}

std::string SocketClient::read_for(std::uint32_t ms) {
    const std::uint32_t start = platform::tick_count();
    while (!expired(start, ms)) pump();
    std::string out;
    out.swap(received_);
    return out;
}

bool SocketClient::wait_closed(std::uint32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    while (socket_->Active() && !expired(start, timeout_ms)) pump();
    return !socket_->Active();
}

}  // namespace simtest
