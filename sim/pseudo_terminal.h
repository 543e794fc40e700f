#pragma once
// The serial side of the stand-in: a pseudo-terminal whose slave end the
// program opens as its serial port. The master end sees the slave's line
// settings, so the stand-in knows the speed the program has set.

#include <cstdint>
#include <string>

namespace sim {

class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pseudo-terminal in raw mode at 9600 bps; false with error() set.
    bool open();
    // The device path the program opens.
    const std::string& device() const { return device_; }
    const std::string& error() const { return error_; }
    // Descriptor of the master end, non-blocking, for a read notifier.
    int master() const { return master_; }

    // The speed the program set on its end, in bps (0 when unknown). It is
    // read when bytes are taken, so bytes written just before the program
    // changes its speed or closes its port may count at the new setting.
    std::uint32_t program_bps() const;
    // Up to max bytes the program wrote; empty when none are waiting.
    std::string read(std::size_t max);
    // Bytes taken for the program; fewer when its input queue is full.
    std::size_t write(const std::string& bytes);

  private:
    int master_ = -1;
    // Held open so that the master end keeps working while the program has
    // its port closed.
    int slave_ = -1;
    std::string device_;
    std::string error_;
};

}  // namespace sim
