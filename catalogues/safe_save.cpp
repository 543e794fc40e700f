/*
 * Replaces a file in one step: the output streams into path plus ".tmp", the stream is closed, and
 * the temporary file is renamed over the target. Any failure after the open deletes the temporary
 * file.
 */
#include "safe_save.h"

#include <cstdio>
#include <fstream>

#include "platform/file_info.h"

bool save_file_replacing(const std::string& path, const std::function<bool(std::ostream&)>& write) {
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // Flushing here catches write errors still buffered. The inner scope closes the stream
        // before the rename.
        written = write(out) && out.flush().good();
    }
    if (written && platform::rename_replacing(temporary, path)) return true;
    std::remove(temporary.c_str());
    return false;
}
