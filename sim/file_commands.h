#pragma once
// The file commands both of the box's programs answer: a file's md5
// (":mdfile0"), its text (":catfile0"), and the command channel upload's
// controller side: a file's size (":testfile0"), cutting it short
// (":truncfile") and writing it chunk by chunk (":downlem").

#include <optional>
#include <string>

#include "sim/controller_options.h"
#include "sim/root_folder.h"

namespace sim {

// The answer to the command verb (sent without its ':' and closing '#');
// nothing when verb is none of these commands.
std::optional<std::string> answer_file_command(RootFolder& files, const ControllerOptions& options,
                                               const std::string& verb);

}  // namespace sim
