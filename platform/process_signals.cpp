/*
 * Sets SIGXFSZ to be ignored for the whole process.
 */
#include "process_signals.h"

#include <csignal>

namespace platform {

void ignore_file_size_signal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
