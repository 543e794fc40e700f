#pragma once
// How the process meets the signals that the system sends about its files.

namespace platform {

// A write beyond the file-size limit (as some shells and batch systems set)
// then fails with an error that the save reports and recovers from, instead
// of the signal ending the program in the middle of the save.
void ignore_file_size_signal();

}  // namespace platform
