#include "Comutil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/program_state.h"
#include "platform/serial_port.h"

std::deque<std::uint8_t> command_receive_queue;
std::deque<std::uint8_t> data_receive_queue;
const platform::StartValues start_values(command_receive_queue, data_receive_queue);

namespace {

// Passes of (pump, sleep) while a socket connects or closes: about 500 ms.
constexpr int socket_wait_passes = 50;
constexpr std::uint32_t socket_wait_pass_ms = 10;
// Pause of the socket write loop when the socket took nothing.
constexpr std::uint32_t socket_send_retry_ms = 10;

struct link_state_record {
    // The socket handed to the last open_link; held until the next open.
    platform::ClientSocket* command_socket = nullptr;
    // The open serial port; none while no serial port is open.
    std::unique_ptr<platform::SerialPort> port;
    // Kind of the last open.
    bool is_socket = true;
    platform::SerialTimeouts timeouts_in_force;
    // The port's own time-outs, written back at close.
    platform::SerialTimeouts saved_timeouts;
    // The time-out of the last serial open, also of one that failed.
    std::uint32_t port_timeout_ms = 0;
};

link_state_record link_state;
SocketProvider* provider = nullptr;

std::uint32_t elapsed_since(std::uint32_t start) {
    return platform::tick_count() - start;
}

// Time left of a wait, as the signed count the byte loops take; 0 or less
// still allows one try.
std::int32_t time_left(std::uint32_t timeout_ms, std::uint32_t start) {
    const std::int64_t left =
        static_cast<std::int64_t>(timeout_ms) - static_cast<std::int64_t>(elapsed_since(start));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX));
}

// Milliseconds until more than timeout_ms will have passed since start.
std::uint32_t until_past(std::int64_t timeout_ms, std::uint32_t start) {
    const std::int64_t left = timeout_ms + 1 - static_cast<std::int64_t>(elapsed_since(start));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, UINT32_MAX));
}

int clamp_to_int(std::uint32_t n) {
    return static_cast<int>(std::min<std::uint32_t>(n, INT_MAX));
}

// Pumps until socket is no longer active, about 500 ms at most.
void wait_until_inactive(platform::ClientSocket& socket) {
    for (int pass = 0; pass < socket_wait_passes && socket.Active(); ++pass) {
        platform::process_messages();
        platform::sleep_ms(socket_wait_pass_ms);
    }
}

// Pumps until socket is active, about 500 ms at most.
bool wait_until_active(platform::ClientSocket& socket) {
    for (int pass = 0; pass < socket_wait_passes; ++pass) {
        platform::process_messages();
        platform::sleep_ms(socket_wait_pass_ms);
        if (socket.Active()) return true;
    }
    return socket.Active();
}

void invalidate_port() {
    link_state.port.reset();
}

bool open_serial_port(const char* name, std::uint32_t bps, std::uint32_t timeout_ms) {
    link_state.is_socket = false;
    link_state.port_timeout_ms = timeout_ms;
    // The new port tries its open while a port this link still holds stays
    // open, so that the link's own port is refused like one held by anyone;
    // the earlier port is then let go rather than left held with no handle.
    std::unique_ptr<platform::SerialPort> candidate = platform::make_serial_port();
    const bool opened = candidate->open(name);
    link_state.port = std::move(candidate);
    if (!opened) {
        invalidate_port();
        return false;
    }
    platform::SerialPort& port = *link_state.port;
    bool ok = port.set_line(bps) && port.get_timeouts(link_state.timeouts_in_force);
    if (ok) {
        link_state.saved_timeouts = link_state.timeouts_in_force;
        link_state.timeouts_in_force.read_total_constant = timeout_ms;
        link_state.timeouts_in_force.write_total_constant = timeout_ms;
        ok = port.set_timeouts(link_state.timeouts_in_force);
    }
    if (!ok) {
        port.close();
        invalidate_port();
    }
    return ok;
}

bool connect_command_socket(const char* name, int tcp_port) {
    link_state.is_socket = true;
    platform::ClientSocket* socket = link_state.command_socket;
    // A socket link without a socket cannot connect.
    if (socket == nullptr) return false;
    socket->Address = name;
    socket->Port = tcp_port;
    socket->Open();
    return wait_until_active(*socket);
}

bool open_port(const char* name, std::uint32_t bps, std::uint32_t timeout_ms, int tcp_port) {
    if (bps != 0) return open_serial_port(name, bps, timeout_ms);
    return connect_command_socket(name, tcp_port);
}

void close_port() {
    if (!link_state.is_socket) {
        if (!link_state.port) return;
        link_state.port->set_timeouts(link_state.saved_timeouts);
        link_state.port->purge_input();
        link_state.port->close();
        invalidate_port();
        return;
    }
    platform::ClientSocket* socket = link_state.command_socket;
    if (socket == nullptr || !socket->Active()) return;
    socket->Close();
    wait_until_inactive(*socket);
}

bool port_is_open() {
    return link_state.port && link_state.port->is_open();
}

// A try on a serial port that is not open (it never opened, or its adapter
// went away) waits the port time-out, as a silent port would: failing at once
// made every wait spin. Nothing can arrive, so the window is serviced meanwhile.
void wait_as_a_silent_port() {
    const std::uint32_t start = platform::tick_count();
    while (elapsed_since(start) < link_state.port_timeout_ms) {
        platform::wait_for_events(
            std::min(platform::service_ms, link_state.port_timeout_ms - elapsed_since(start)));
    }
}

bool read_byte(std::uint8_t& byte) {
    if (link_state.is_socket) {
        platform::process_messages();
        if (command_receive_queue.empty()) return false;
        byte = command_receive_queue.front();
        command_receive_queue.pop_front();
        return true;
    }
    if (!port_is_open()) {
        wait_as_a_silent_port();
        return false;
    }
    return link_state.port->read_byte(byte);
}

bool write_byte(std::uint8_t byte) {
    if (link_state.is_socket) {
        return link_state.command_socket != nullptr &&
               link_state.command_socket->SendBuf(&byte, 1) == 1;
    }
    if (!port_is_open()) {
        wait_as_a_silent_port();
        return false;
    }
    return link_state.port->write_byte(byte);
}

// The byte loops: a serial try waits in the port; after a failed try on a
// socket the wait sleeps until an event comes or the time-out has passed,
// instead of trying again at once.
bool byte_timeout(bool (*try_once)(std::uint8_t&), std::uint8_t& byte, std::int32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    while (true) {
        if (try_once(byte)) return true;
        if (static_cast<std::int32_t>(elapsed_since(start)) > timeout_ms) return false;
        if (link_state.is_socket) platform::wait_for_events(until_past(timeout_ms, start));
    }
}

std::uint32_t write_socket_buffer(const std::uint8_t* bytes, std::uint32_t count,
                                  std::uint32_t timeout_ms, std::uint32_t start) {
    platform::ClientSocket* socket = link_state.command_socket;
    if (socket == nullptr) return 0;
    platform::process_messages();
    std::uint32_t done = 0;
    while (true) {
        const int taken = socket->SendBuf(bytes + done, clamp_to_int(count - done));
        if (taken > 0) {
            done += static_cast<std::uint32_t>(taken);
        } else {
            platform::sleep_ms(socket_send_retry_ms);
        }
        platform::process_messages();
        if (elapsed_since(start) > timeout_ms) return done;
        if (done == count) return count;
    }
}

}  // namespace

void set_socket_provider(SocketProvider* p) {
    provider = p;
}

SocketProvider* socket_provider() {
    return provider;
}

void release_link_socket(const platform::ClientSocket* socket) {
    if (socket != nullptr && link_state.command_socket == socket)
        link_state.command_socket = nullptr;
}

void append_received_bytes(platform::ClientSocket& sender, std::deque<std::uint8_t>& queue) {
    const int length = sender.ReceiveLength();
    if (length <= 0) return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    const int received = std::max(sender.ReceiveBuf(buffer.data(), length), 0);
    queue.insert(queue.end(), buffer.begin(), buffer.begin() + std::min(received, length));
}

void clear_socket_error(int& error_code) {
    error_code = 0;
}

bool open_link(const char* name, std::uint32_t timeout_ms, std::uint32_t bps,
               platform::ClientSocket* socket, int tcp_port) {
    link_state.command_socket = socket;
    if (!open_port(name, bps, timeout_ms, tcp_port)) return false;
    purge_input();
    purge_output();
    return true;
}

bool close_link() {
    purge_input();
    purge_output();
    close_port();
    return true;
}

bool link_is_socket() {
    return link_state.is_socket;
}

bool serial_port_is_open() {
    return !link_state.is_socket && port_is_open();
}

bool purge_input() {
    if (link_state.is_socket) {
        command_receive_queue.clear();
        return false;
    }
    return link_state.port && link_state.port->purge_input();
}

bool purge_output() {
    if (link_state.is_socket) return false;
    return link_state.port && link_state.port->purge_output();
}

bool read_byte_timeout(std::uint8_t& byte, std::int32_t timeout_ms) {
    return byte_timeout(&read_byte, byte, timeout_ms);
}

bool write_byte_timeout(std::uint8_t byte, std::int32_t timeout_ms) {
    return byte_timeout([](std::uint8_t& b) { return write_byte(b); }, byte, timeout_ms);
}

std::uint32_t write_buffer_timeout(const void* bytes, std::uint32_t count,
                                   std::uint32_t timeout_ms) {
    if (count == 0) return 0;
    const std::uint32_t start = platform::tick_count();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (link_state.is_socket) return write_socket_buffer(data, count, timeout_ms, start);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!write_byte_timeout(data[i], time_left(timeout_ms, start))) return i;
    }
    return count;
}

bool send_text(const char* text, std::uint32_t timeout_ms) {
    const std::size_t length = std::strlen(text);
    return write_buffer_timeout(text, static_cast<std::uint32_t>(length), timeout_ms) == length;
}

std::uint32_t read_reply(char* buffer, char term, std::uint32_t max, std::uint32_t timeout_ms) {
    const std::uint32_t start = platform::tick_count();
    std::uint32_t count = 0;
    while (count < max) {
        std::uint8_t byte = 0;
        if (!read_byte_timeout(byte, time_left(timeout_ms, start))) break;
        buffer[count++] = static_cast<char>(byte);
        if (static_cast<char>(byte) == term) break;
    }
    buffer[count] = '\0';
    return count;
}

bool open_data_channel() {
    platform::ClientSocket* socket = provider != nullptr ? provider->data_socket() : nullptr;
    if (socket == nullptr) return false;
    socket->Address =
        link_state.command_socket != nullptr ? link_state.command_socket->Address : std::string();
    socket->Port = data_channel_port;
    socket->Open();
    if (wait_until_active(*socket)) return true;
    socket->Close();
    return false;
}

std::uint32_t send_data_channel(const void* bytes, std::uint32_t count) {
    platform::process_messages();
    if (count == 0) return 0;
    platform::ClientSocket* socket = provider != nullptr ? provider->data_socket() : nullptr;
    if (socket == nullptr) return 0;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t done = 0;
    while (done < count) {
        const int taken = socket->SendBuf(data + done, clamp_to_int(count - done));
        if (taken <= 0) return done;
        done += static_cast<std::uint32_t>(taken);
        platform::process_messages();
    }
    return count;
}

int read_data_channel(char* buffer, int count) {
    platform::process_messages();
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)),
                                                data_receive_queue.size());
    std::copy_n(data_receive_queue.begin(), k, buffer);
    data_receive_queue.erase(data_receive_queue.begin(),
                             data_receive_queue.begin() + static_cast<std::ptrdiff_t>(k));
    return static_cast<int>(k);
}

int read_data_channel_until(char* buffer, int max, char term, std::uint32_t timeout_ms) {
    // No room even for the closing NUL.
    if (max <= 0) return 0;
    const std::uint32_t start = platform::tick_count();
    int count = 0;
    platform::process_messages();
    while (true) {
        bool finished = false;
        while (!finished && !data_receive_queue.empty()) {
            if (count + 1 >= max) {
                finished = true;
                break;
            }
            const char byte = static_cast<char>(data_receive_queue.front());
            data_receive_queue.pop_front();
            buffer[count++] = byte;
            finished = byte == term;
        }
        if (finished || elapsed_since(start) > timeout_ms) break;
        // Sleeps until more arrives or the time-out has passed.
        platform::wait_for_events(until_past(timeout_ms, start));
    }
    buffer[count] = '\0';
    return count;
}

void close_data_channel() {
    platform::ClientSocket* socket = provider != nullptr ? provider->data_socket() : nullptr;
    if (socket != nullptr && socket->Active()) {
        socket->Close();
        wait_until_inactive(*socket);
    }
    data_receive_queue.clear();
}
