#pragma once
// The serial port as the link drives it: exclusive open by device name, speed
// with 8 data bits, no parity and one stop bit, a time-out record, purge, and
// one-byte reads and writes bounded by the port time-out. Linux device names
// are used as they are ("ttyUSB0" or a full path such as "/dev/pts/4").

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Five millisecond values, in the order the program keeps them. With the
// interval and both multipliers at 0, a one-byte read returns as soon as a byte
// arrives or after read_total_constant ms; a write within write_total_constant.
struct SerialTimeouts {
    std::uint32_t read_interval = 0;
    std::uint32_t read_total_multiplier = 0;
    std::uint32_t read_total_constant = 0;
    std::uint32_t write_total_multiplier = 0;
    std::uint32_t write_total_constant = 0;

    bool operator==(const SerialTimeouts&) const = default;
};

// Every wait of a port lasts as long as its time-out says, but in slices of at
// most service_ms (clock.h) with the window serviced between them.
//
// A byte written has not yet reached the far end: it still waits in the port,
// in the line's own queue, or is on its way at the line's speed. Whatever
// would cut it off (a purge of the output, a new speed, a close) first lets it
// go out (drain); a command that is not followed by a wait for its answer
// would otherwise be lost or garbled without anyone noticing.
class SerialPort {
  public:
    virtual ~SerialPort() = default;
    // Opens the device for exclusive use; a port held by anyone fails.
    virtual bool open(const std::string& device) = 0;
    // Drains, then sets the speed with 8 data bits, no parity, one stop bit
    // and no abort-on-error; everything else keeps the port's value.
    bool set_line(std::uint32_t bps);
    virtual bool get_timeouts(SerialTimeouts& out) = 0;
    virtual bool set_timeouts(const SerialTimeouts& timeouts) = 0;
    virtual bool purge_input() = 0;
    // Drains, then discards what is still pending (only after a drain that
    // timed out).
    bool purge_output();
    // One byte within the read time-out; false when none came. A read time-out
    // of 0 polls once instead of blocking for ever.
    bool read_byte(std::uint8_t& byte);
    // One byte written within the write time-out.
    bool write_byte(std::uint8_t byte);
    // Waits until every byte written has left the port and had its time on the
    // line at the port's speed (unless a byte has been read since: an answer
    // shows the bytes before it arrived): at most that time plus the write
    // time-out. True when all of it is out.
    bool drain();
    // Drains, then closes.
    void close();
    // False also after a read or write found the device gone, which closes it.
    virtual bool is_open() const = 0;

  protected:
    enum class Sending { done, waiting, failed };

    virtual bool apply_line(std::uint32_t bps) = 0;
    virtual bool discard_output() = 0;
    virtual void release() = 0;
    // One byte if one comes within ms; 0 takes only what is there.
    virtual bool read_within(std::uint8_t& byte, std::uint32_t ms) = 0;
    // Hands the byte to the port; false when the port refused it.
    virtual bool put_byte(std::uint8_t byte) = 0;
    // Waits up to ms until the bytes handed over are in the line's queue.
    virtual Sending wait_sent(std::uint32_t ms) = 0;
    // Waits up to ms until the line's own queue is empty; true when it is.
    // A line that cannot tell (a pseudo-terminal, some adapters) says empty.
    virtual bool wait_line_empty(std::uint32_t ms) = 0;

  private:
    // The line's time for what was written at the speed set: the tick at
    // which the current transfer began and the microseconds it needs.
    std::uint32_t bps_ = 0;
    std::uint32_t transfer_start_ = 0;
    std::uint64_t transfer_us_ = 0;

    void note_byte_on_line();
    std::uint32_t line_busy_ms();
    std::uint32_t write_wait_ms();
};

// Makes ports and lists them; tests install a fake one.
class SerialSystem {
  public:
    virtual ~SerialSystem() = default;
    virtual std::unique_ptr<SerialPort> create_port() = 0;
    // Device names of the ports that can be opened now.
    virtual std::vector<std::string> list_ports() = 0;
};

SerialSystem& serial_system();
// Installs s (not owned); nullptr puts the real one back.
void set_serial_system(SerialSystem* s);

inline std::unique_ptr<SerialPort> make_serial_port() {
    return serial_system().create_port();
}

}  // namespace platform
