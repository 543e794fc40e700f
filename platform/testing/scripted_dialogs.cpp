/*
 * Swaps itself in as the platform's dialog responder for its lifetime and answers each message box
 * and file dialog from queues filled beforehand, recording every request first. When a queue is
 * empty the test fails and Cancel or no file is returned, so the code under test goes on.
 */
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

namespace platform::testing {

// The responder in place is kept so the destructor can restore it; nested instances therefore
// restore in reverse order of creation.
ScriptedDialogs::ScriptedDialogs() : previous_(&platform::dialogs()) {
    platform::set_dialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    platform::set_dialogs(previous_);
}

MessageAnswer ScriptedDialogs::message_box(const std::string& text, const std::string& caption,
                                           MessageButtons buttons) {
    boxes_.push_back({text, caption, buttons});
    if (look_) look_(boxes_.back());
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected message box \"" << caption << "\": " << text;
        return MessageAnswer::Cancel;
    }
    const MessageAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedDialogs::open_file(const OpenFileRequest& request) {
    file_requests_.push_back(request);
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.title;
        return std::nullopt;
    }
    auto file = files_.front();
    files_.pop_front();
    return file;
}

}  // namespace platform::testing
