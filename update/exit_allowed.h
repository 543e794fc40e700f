#pragma once
// Set when the main window may close without asking; the update procedures
// stop when they find it set. Defined with the main window's other globals.

extern bool exit_allowed;
