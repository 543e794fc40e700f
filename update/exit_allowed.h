#pragma once
// Set when the main window may close without asking; the update runs stop
// when they find it set. Defined with the runs, which look at it.

extern bool exit_allowed;
