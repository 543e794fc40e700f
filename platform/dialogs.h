#pragma once
// Modal message boxes and the open-file dialog. Tests install a responder
// that records every box and answers from a script.

#include <optional>
#include <string>

namespace platform {

enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct OpenFileRequest {
    std::string title;
    std::string file_name;  // proposed name, may be empty
    std::string filter;     // e.g. "Text files (*.txt);;All files (*)"
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer message_box(const std::string& text, const std::string& caption,
                                      MessageButtons buttons) = 0;
    // The chosen file, or nothing when the user cancelled. The current
    // directory stays as it was.
    virtual std::optional<std::string> open_file(const OpenFileRequest& request) = 0;
};

Dialogs& dialogs();
// Installs d (not owned); nullptr puts the real one back.
void set_dialogs(Dialogs* d);

inline MessageAnswer message_box(const std::string& text, const std::string& caption,
                                 MessageButtons buttons) {
    return dialogs().message_box(text, caption, buttons);
}
inline std::optional<std::string> open_file_dialog(const OpenFileRequest& request) {
    return dialogs().open_file(request);
}

}  // namespace platform
