#pragma once
// The box's power and reboot state: the phase it is in, when a timed phase
// ends, and which controller program runs once it is up.

#include <cstdint>
#include <string>

#include "sim/controller_options.h"
#include "sim/root_folder.h"
#include "sim/transcript.h"

namespace sim {

enum class BoxPhase {
    Rebooting,       // silent after a reboot
    LowLevelWindow,  // the low-level program listens, waiting for its access code
    LowLevel,        // the low-level program has been entered and keeps the box
    Running,         // the controller program (main or backup) runs
    Halted,          // never came back
};

class BoxPower {
  public:
    BoxPower(const ControllerOptions& options, const RootFolder& files)
        : options_(options), files_(files) {}

    BoxPhase phase() const { return phase_; }
    bool listening(Channel port) const;
    // Serial commands go to the low-level program.
    bool low_level_serial() const;
    // Nothing hears the serial line.
    bool serial_deaf() const { return phase_ == BoxPhase::Rebooting || phase_ == BoxPhase::Halted; }
    // The reboot silence, or the low-level window, is over at t.
    bool reboot_over(std::uint32_t t) const;
    bool window_over(std::uint32_t t) const;

    // Goes silent at t for the reboot, or for good when the box never returns.
    void go_down(std::uint32_t t);
    void open_low_level_window(std::uint32_t t);
    // The access code arrived; true when it ends the window now.
    bool enter_low_level();
    // The main program runs when it is there and matches its md5 file (when
    // there is one); anything else leaves the backup program running.
    void run_program();

    // "/belvekem/belvekem" or "/belvekem/belvekem.backup".
    std::string running_program() const;
    // The version named on the first line of the running program's file, else the option's.
    std::string firmware_version() const;
    // The running program marks the end of a block upload the old way.
    bool old_protocol() const;

  private:
    const ControllerOptions& options_;
    const RootFolder& files_;
    BoxPhase phase_ = BoxPhase::Halted;
    bool backup_ = false;
    std::uint32_t phase_end_ = 0;  // end of the reboot silence or of the low-level window
};

}  // namespace sim
