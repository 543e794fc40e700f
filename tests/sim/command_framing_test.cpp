// The command framing on its own: what it makes of a connection's bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/command_framing.h"

namespace {

// Feeds bytes as a session does and lists what came out: the noise gathered
// before each probe or command, and at the end.
std::vector<std::string> frame(const std::string& bytes) {
    sim::CommandFraming framing;
    std::vector<std::string> out;
    const auto take_noise = [&] {
        const std::string noise = framing.take_noise();
        // Noise is listed only when some has gathered, so a clean stream adds no noise entries.
        if (!noise.empty()) out.push_back("noise " + noise);
    };
    for (char c : bytes) {
        switch (framing.feed(static_cast<std::uint8_t>(c))) {
            case sim::CommandFraming::Result::Probe:
                take_noise();
                out.push_back("probe");
                break;
            case sim::CommandFraming::Result::Command:
                take_noise();
                out.push_back("command " + framing.command());
                break;
            case sim::CommandFraming::Result::None:
                break;
        }
    }
    // Noise left at the end is listed, but an unfinished command is not noise, as the ":GVN" case
    // shows.
    take_noise();
    return out;
}

TEST(CommandFraming, SplitsProbesCommandsAndNoise) {
    struct Case {
        std::string bytes;
        std::vector<std::string> out;
    };
    // A command starts with ':' or '#:' and ends at '#'. A '#' that begins neither a probe nor a
    // command becomes noise, and once a '#' is followed by anything else, the rest up to the probe
    // byte is noise too.
    const Case cases[] = {
        {"#\x06", {"probe"}},
        {":GVN#", {"command :GVN#"}},
        {"#:GVN#", {"command #:GVN#"}},
        {"!#", {"command !#"}},
        {"xy#:A#", {"noise xy", "command #:A#"}},
        {"##\x06", {"noise #", "probe"}},
        {"#x\x06", {"noise #x\x06"}},
        {"#:reboot##:reboot#", {"command #:reboot#", "command #:reboot#"}},
        {"#:a:b#", {"command #:a:b#"}},
        {":GVN", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(frame(c.bytes), c.out);
    }
}

TEST(CommandFraming, AnOversizedCommandIsNoiseUpToItsEnd) {
    // The longest accepted command has max_command_length - 1 letters after ':'.
    const std::string longest = ":" + std::string(sim::max_command_length - 1, 'a') + "#";
    EXPECT_EQ(frame(longest), (std::vector<std::string>{"command " + longest}));

    const std::string oversized = ":" + std::string(sim::max_command_length, 'a') + "#";
    // One more letter turns the whole run up to its '#' into noise, and framing picks up the next
    // command cleanly.
    EXPECT_EQ(frame(oversized + ":GVN#"),
              (std::vector<std::string>{"noise " + oversized, "command :GVN#"}));
}

}  // namespace
