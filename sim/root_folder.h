#pragma once
// The controller's file system: every controller path maps below one host
// folder, and no path may leave it. Paths with a ".." component, a NUL byte,
// or a symbolic link on the way are refused, so neither a command nor an
// upload can reach the host's own files. As on the controller, a file goes
// only into a folder that is there: nothing the controller does makes one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The folders of a control box that the program writes into: the firmware
// folder, root's home (the installation script), /etc (the log rotation) and
// the boot hooks below it; the data files go to "/".
const std::vector<std::string>& controller_folders();

class RootFolder {
  public:
    // root: an existing host folder.
    explicit RootFolder(const std::string& root);

    const std::string& root() const { return root_; }

    // The absolute, normalised controller path of path, read relative to cwd
    // (a controller path); nothing when it is refused.
    static std::optional<std::string> resolve(const std::string& path,
                                              const std::string& cwd = "/");
    // The host path of a controller path; nothing when refused.
    std::optional<std::string> host_path(const std::string& path,
                                         const std::string& cwd = "/") const;

    bool exists(const std::string& path, const std::string& cwd = "/") const;
    bool is_directory(const std::string& path, const std::string& cwd = "/") const;
    std::optional<std::string> read(const std::string& path, const std::string& cwd = "/") const;
    std::optional<std::int64_t> size(const std::string& path, const std::string& cwd = "/") const;
    // Lower-case hex md5 of a file.
    std::optional<std::string> md5(const std::string& path, const std::string& cwd = "/") const;

    // Writers need the file's folder to be there; truncate and set_modified
    // make a missing file, as the controller's own do.
    bool write(const std::string& path, const std::string& bytes, const std::string& cwd = "/");
    bool append(const std::string& path, const std::string& bytes, const std::string& cwd = "/");
    bool truncate(const std::string& path, std::int64_t size, const std::string& cwd = "/");
    bool remove(const std::string& path, const std::string& cwd = "/");
    // Replaces the target.
    bool rename(const std::string& from, const std::string& to, const std::string& cwd = "/");
    bool copy(const std::string& from, const std::string& to, const std::string& cwd = "/");
    // Sets the last-write time, as local calendar time.
    bool set_modified(const std::string& path, int year, int month, int day, int hour, int minute,
                      int second, const std::string& cwd = "/");
    // Adds ('+'), removes ('-') or sets ('=') the permission bits in mask
    // (octal, as chmod counts them). The owner keeps read and write (and
    // search on a folder), so the stand-in can still manage its own files.
    bool change_mode(const std::string& path, unsigned mask, char op, const std::string& cwd = "/");
    std::optional<unsigned> mode(const std::string& path, const std::string& cwd = "/") const;
    // A file can be written at path: its folder is there and it is no folder itself.
    bool can_store(const std::string& path, const std::string& cwd = "/") const;

    // Lays out a box: makes the folder and the missing ones above it.
    bool make_folders(const std::string& path);
    // Every folder of controller_folders().
    bool make_controller_folders();

  private:
    std::string root_;
    static bool has_folder(const std::string& host);
    // Writes bytes over the file, or after its end when at_end is set.
    bool store(const std::string& path, const std::string& bytes, bool at_end,
               const std::string& cwd);
};

}  // namespace sim
