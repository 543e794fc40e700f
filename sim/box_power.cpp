/*
 * Tracks the box's power phase and the end time of a timed phase, and decides which controller
 * program runs and which version it reports. go_down and open_low_level_window start the timed
 * phases, and reboot_over and window_over report when their time is up. enter_low_level and
 * run_program move to the next phase. The version comes from the running program's file, and
 * old_protocol compares it with 2.9.9.
 */
#include "box_power.h"

#include <array>
#include <cctype>

#include "sim/command_words.h"
#include "sim/ticks.h"

namespace sim {
namespace {

const std::string main_program = "/belvekem/belvekem";
const std::string backup_program = "/belvekem/belvekem.backup";
const std::string main_md5_file = "/belvekem/belvekem.md5";

// Reads up to three dot-separated numbers and stops at the third dot or at any other character;
// missing parts stay 0, so "2.14" gives {2,14,0} and "3.1beta" gives {3,1,0}.
std::array<unsigned, 3> version_numbers(const std::string& text) {
    std::array<unsigned, 3> v{0, 0, 0};
    std::size_t part = 0;
    for (char c : text) {
        if (c == '.') {
            if (++part == v.size()) break;
        } else if (c >= '0' && c <= '9') {
            v[part] = v[part] * 10 + static_cast<unsigned>(c - '0');
        } else {
            break;
        }
    }
    return v;
}

}  // namespace

bool BoxPower::listening(Channel port) const {
    // The serial channel counts as never listening here; its state comes from low_level_serial and
    // serial_deaf.
    switch (port) {
        case Channel::Command:
        case Channel::Data:
            return phase_ == BoxPhase::Running;
        case Channel::LowLevel:
            return phase_ == BoxPhase::LowLevelWindow || phase_ == BoxPhase::LowLevel;
        case Channel::Serial:
            break;
    }
    return false;
}

bool BoxPower::low_level_serial() const {
    return phase_ == BoxPhase::LowLevelWindow || phase_ == BoxPhase::LowLevel;
}

bool BoxPower::reboot_over(std::uint32_t t) const {
    return phase_ == BoxPhase::Rebooting && due(t, phase_end_);
}

bool BoxPower::window_over(std::uint32_t t) const {
    return phase_ == BoxPhase::LowLevelWindow && due(t, phase_end_);
}

void BoxPower::go_down(std::uint32_t t) {
    // With the fault set the box is Halted, which no timed check ever ends, since reboot_over
    // looks only at Rebooting.
    phase_ = options_.faults.no_return_after_reboot ? BoxPhase::Halted : BoxPhase::Rebooting;
    phase_end_ = t + options_.reboot_silence_ms;
}

void BoxPower::open_low_level_window(std::uint32_t t) {
    phase_ = BoxPhase::LowLevelWindow;
    phase_end_ = t + options_.low_level_window_ms;
}

bool BoxPower::enter_low_level() {
    if (phase_ != BoxPhase::LowLevelWindow) return false;
    phase_ = BoxPhase::LowLevel;
    return true;
}

void BoxPower::run_program() {
    bool main_ok = files_.exists(main_program) && !files_.is_directory(main_program);
    if (main_ok) {
        // The expected sum is the md5 file's text up to its first blank or line break,
        // lower-cased; with no md5 file, a main program that is there is accepted as it stands.
        if (const auto expected = files_.read(main_md5_file)) {
            std::string sum = expected->substr(0, expected->find_first_of(" \t\r\n"));
            for (char& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            main_ok = sum == files_.md5(main_program).value_or("");
        }
    }
    // The backup flag is decided before the phase turns Running, so running_program and
    // firmware_version follow it from then on.
    backup_ = !main_ok || options_.faults.return_into_backup;
    phase_ = BoxPhase::Running;
}

std::string BoxPower::running_program() const {
    return backup_ ? backup_program : main_program;
}

std::string BoxPower::firmware_version() const {
    if (const auto text = files_.read(running_program())) {
        // Only the first line counts; trailing CR and spaces are trimmed, and an empty version
        // falls back to the option.
        const std::string first = text->substr(0, text->find('\n'));
        if (starts_with(first, "version ")) {
            std::string v = first.substr(8);
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
            if (!v.empty()) return v;
        }
    }
    return options_.firmware_version;
}

bool BoxPower::old_protocol() const {
    // Arrays compare element by element, so 2.9.8 and 2.8.20 are old, while 2.9.9 and 2.10.0 are
    // not.
    return version_numbers(firmware_version()) < std::array<unsigned, 3>{2, 9, 9};
}

}  // namespace sim
