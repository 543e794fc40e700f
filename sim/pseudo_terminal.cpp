/*
 * Opens a pseudo-terminal pair, keeps both ends open, and moves bytes through the non-blocking
 * master end. open must succeed before the other calls are used. On failure it sets the error text
 * and leaves any descriptors already opened for the destructor to close. program_bps maps the
 * termios speed code read from the master back to bits per second through a fixed table.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

struct SpeedCode {
    speed_t code;
    std::uint32_t bps;
};

// A speed code missing from this table makes program_bps answer 0.
constexpr SpeedCode speeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},     {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

}  // namespace

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::open() {
    // Non-blocking, so read and write return at once when nothing is waiting or the queue is full.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        error_ = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    device_ = name;
    // O_NOCTTY keeps the slave end from becoming this process's controlling terminal.
    slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        error_ = "cannot open " + device_ + ": " + std::strerror(errno);
        return false;
    }
    // No echo and no line editing until the program sets its own line up:
    // an echo would send the stand-in's answers back to it.
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) {
        error_ = std::string("cannot read the line settings: ") + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(slave_, TCSANOW, &t) != 0) {
        error_ = std::string("cannot set the line: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::uint32_t PseudoTerminal::program_bps() const {
    termios t{};
    // A failed read of the settings gives 0, the unknown speed; only the output speed is looked
    // up.
    if (::tcgetattr(master_, &t) != 0) return 0;
    const speed_t code = ::cfgetospeed(&t);
    for (const SpeedCode& s : speeds) {
        if (s.code == code) return s.bps;
    }
    return 0;
}

std::string PseudoTerminal::read(std::size_t max) {
    std::string out(max, '\0');
    const ssize_t n = ::read(master_, out.data(), max);
    // n is -1 when nothing waits or on error, and 0 at end of file; each gives an empty string.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::size_t PseudoTerminal::write(const std::string& bytes) {
    // An empty write returns 0 without a system call.
    if (bytes.empty()) return 0;
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    // A failed or would-block write counts as 0 bytes taken.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace sim
