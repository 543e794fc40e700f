#pragma once
// The controller's side of the stream upload: ":DOWNNEF%d,%s#" on the command
// channel announces a file, the first data connection made after it is
// greeted with its size and path, takes the bytes, and is told "Downloaded#".

#include <cstdint>
#include <memory>
#include <string>

#include "sim/controller_options.h"
#include "sim/root_folder.h"
#include "sim/session.h"
#include "sim/transcript.h"

namespace sim {

class Connections;

class StreamUpload {
  public:
    StreamUpload(const ControllerOptions& options, RootFolder& files, Transcript& transcript,
                 Connections& connections);
    ~StreamUpload();

    // args: what follows "DOWNNEF" in the command.
    void announce(Session& s, const std::string& args);
    // Greets the data connection of an announced stream, and gives up a data
    // channel that stays idle too long.
    void poll(std::uint32_t t);
    void receive(Session& data, const std::string& bytes);
    // Writes the stream down as abandoned; nothing when none runs.
    void abandon(const std::string& why);
    // Announced, and no data connection has come for it yet.
    bool unclaimed() const;
    bool carried_by(ConnectionId id) const;

  private:
    struct Stream;

    const ControllerOptions& options_;
    RootFolder& files_;
    Transcript& transcript_;
    Connections& connections_;
    std::unique_ptr<Stream> stream_;

    void greet(Session& data);
};

}  // namespace sim
