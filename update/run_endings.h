#pragma once
// How an update run ends. Each ending leaves the status line, the link, the
// message boxes and the exit flag as the user should find them, and names
// itself for the window, which enables its buttons or closes.

#include <string>

#include "link/sinks.h"
#include "update/controller_conversation.h"
#include "update/update_run.h"

extern const char* const update_completed_text;
extern const char* const update_completed_caption;
extern const char* const not_back_after_reboot_text;

class run_endings {
  public:
    run_endings(controller_conversation& link, TextReceiver& status)
        : link_(link), status_(status) {}

    // The failure ending once its message is shown (or when there is none
    // to show): the link is closed when it is open.
    update_ending fail();
    // The failure ending with a red message on the status line.
    update_ending fail(const std::string& text);
    // The failure ending with a message box.
    update_ending fail_with_box(const std::string& text);
    // The user has confirmed the exit: the window closes.
    update_ending quit();
    // The completion box; the window then closes without asking. Once the
    // user has confirmed the exit the window is closed and the program is
    // ending, so that a box would vanish at once: the run quits instead.
    update_ending complete();
    // Green "Transfer successfully accomplished.", then the completion ending.
    update_ending accomplished();
    // The controller came back on its backup program: said in red and in a
    // box, unless the user has confirmed the exit; the window then closes
    // without asking.
    update_ending backup();
    // The controller never answered after the reboot: the failure ending,
    // with what the user should do.
    update_ending not_back_after_reboot();

  private:
    controller_conversation& link_;
    TextReceiver& status_;
};
