#pragma once
// A dialog responder for tests: records every message box and file dialog and
// answers from a script. A box without a scripted answer fails the test and is
// answered Cancel, so a test never hangs on a modal box.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform::testing {

struct ShownBox {
    std::string text;
    std::string caption;
    MessageButtons buttons;
};

class ScriptedDialogs final : public Dialogs {
  public:
    // Installs itself as the platform dialogs until destroyed.
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The answer to the next box.
    void answer(MessageAnswer a) { answers_.push_back(a); }
    // The answer to the next file dialog (nothing = cancelled).
    void choose_file(std::optional<std::string> file) { files_.push_back(std::move(file)); }
    // Runs while each box is open, before it is answered, so that a test sees
    // the windows as the user sees them behind the box.
    void while_box_open(std::function<void(const ShownBox&)> look) { look_ = std::move(look); }

    MessageAnswer message_box(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override;
    std::optional<std::string> open_file(const OpenFileRequest& request) override;

    const std::vector<ShownBox>& boxes() const { return boxes_; }
    const std::vector<OpenFileRequest>& file_requests() const { return file_requests_; }
    std::size_t unanswered() const { return answers_.size() + files_.size(); }

  private:
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<std::string>> files_;
    std::vector<ShownBox> boxes_;
    std::vector<OpenFileRequest> file_requests_;
    std::function<void(const ShownBox&)> look_;
    Dialogs* previous_;
};

}  // namespace platform::testing
