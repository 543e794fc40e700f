#pragma once
// The one link to the controller: a serial port or the command socket, plus
// the data channel beside it. Every operation reports by its result (a bool or
// a byte count), shows nothing and throws nothing; every wait is bounded by a
// time-out in milliseconds on the platform tick count. At most one link is
// open at a time; callers close it before they open it again.

#include <cstdint>
#include <deque>

#include "platform/client_socket.h"

// Bytes received on the command socket and on the data channel. The read
// handlers append at the back; the link's readers take from the front.
extern std::deque<std::uint8_t> command_receive_queue;
extern std::deque<std::uint8_t> data_receive_queue;

// The controller's TCP ports: its program's command port, the port a serial
// open is handed and does not use, its low-level program's port, and the data
// channel.
inline constexpr int controller_tcp_port = 3490;
inline constexpr int serial_open_tcp_port = 3491;
inline constexpr int low_level_tcp_port = 3493;
inline constexpr int data_channel_port = 3494;

// Port time-out (each one-byte read or write) of the opens that reach or probe
// the controller.
inline constexpr std::uint32_t connect_port_timeout_ms = 100;
// Time-out of a command written to the controller, of its reply and of a byte
// waited for, where the exchange sets none of its own.
inline constexpr std::uint32_t command_timeout_ms = 5000;
// Time-out of writing the command that starts an upload.
inline constexpr std::uint32_t start_command_timeout_ms = 2000;

// The main window owns the two socket components and may delete and
// re-create them during a run, so the link asks for them afresh each time.
class SocketProvider {
  public:
    virtual ~SocketProvider() = default;
    // TForm1::ClientSocket1, the command socket; may be none.
    virtual platform::ClientSocket* command_socket() = 0;
    // TForm1::ClientSocket2, the data channel; may be none.
    virtual platform::ClientSocket* data_socket() = 0;
};

// Installs the provider (not owned); nullptr leaves the link without sockets.
void set_socket_provider(SocketProvider* provider);
SocketProvider* socket_provider();

// Called before a socket component is deleted: the link stops referring to it,
// so that no later operation reaches a deleted socket.
void release_link_socket(const platform::ClientSocket* socket);

// Bodies of the sockets' event handlers, which the main window hosts.
// Read event: appends every byte the socket holds to queue, in order.
void append_received_bytes(platform::ClientSocket& sender, std::deque<std::uint8_t>& queue);
// Error event: clears the error so that it shows as a time-out, a failed
// send or a failed open, never as an exception.
void clear_socket_error(int& error_code);

// Opens a serial port at bps (8 data bits, no parity, one stop bit; each
// one-byte read or write waits at most timeout_ms) or, with bps 0, connects
// socket to name:tcp_port. socket is stored in either case, and is needed for
// a socket link. A serial port held by anyone is refused.
bool open_link(const char* name, std::uint32_t timeout_ms, std::uint32_t bps,
               platform::ClientSocket* socket, int tcp_port);
// Always true; also on a closed link. What was written to a serial port goes
// out first.
bool close_link();
// Kind of the last open: true for the command socket, false for a serial port.
bool link_is_socket();
// True while the link is a serial link whose port is open.
bool serial_port_is_open();
// Discards the serial port's pending input. On a socket link there is no port
// to purge (false), but the bytes already in command_receive_queue are
// discarded, so that a late answer to an earlier command is never read as the
// start of the next reply.
bool purge_input();
// Lets what was written to the serial port go out, then discards what is
// still pending (after a drain that timed out); false on a socket link.
bool purge_output();

// At least one try is made, also with a time-out of 0 or less. On a socket
// the wait sleeps until an event or the time-out; on a serial port each try
// waits in the port, also when the port is not open, and the window is
// serviced at least every platform::service_ms meanwhile.
bool read_byte_timeout(std::uint8_t& byte, std::int32_t timeout_ms);
bool write_byte_timeout(std::uint8_t byte, std::int32_t timeout_ms);
// Bytes written within the time-out.
std::uint32_t write_buffer_timeout(const void* bytes, std::uint32_t count,
                                   std::uint32_t timeout_ms);
// True when every byte of text (without its NUL) went out; an empty text is true.
bool send_text(const char* text, std::uint32_t timeout_ms);
// Most bytes of a reply to a command, its terminator included.
inline constexpr std::uint32_t reply_max_bytes = 256;
// Reads up to and including term, at most max bytes, within timeout_ms for the
// whole reply. buffer holds max + 1 bytes and is NUL-terminated on every exit.
// Result: bytes read, the terminator counted.
std::uint32_t read_reply(char* buffer, char term, std::uint32_t max, std::uint32_t timeout_ms);

// The data channel: TForm1::ClientSocket2 connected to data_channel_port at
// the address of the last command socket connection.
bool open_data_channel();
// Bytes the socket took; stops at once when it takes nothing.
std::uint32_t send_data_channel(const void* bytes, std::uint32_t count);
// Takes at most count queued bytes without waiting.
int read_data_channel(char* buffer, int count);
// Reads up to and including term, at most max - 1 bytes, within timeout_ms.
// buffer holds max bytes and is NUL-terminated on every exit.
int read_data_channel_until(char* buffer, int max, char term, std::uint32_t timeout_ms);
// Closes the data socket and empties data_receive_queue.
void close_data_channel();
