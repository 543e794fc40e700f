/*
 * Maps controller paths onto one host folder and does all file work through Qt. resolve normalises
 * a path against cwd and refuses empty paths, NUL bytes and "..". host_path then joins each
 * component to the root and refuses any symbolic link on the way. Every file operation starts from
 * host_path or from a method that calls it. Writers go through store, which checks can_store
 * first. Mode changes convert between chmod's octal bits and Qt's permission flags.
 */
#include "root_folder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace sim {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Splits on '/' and drops empty parts: "//a///b/" gives {"a","b"}, and "/" gives none.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Permission bits of chmod's octal form, as Qt names them.
QFileDevice::Permissions to_qt(unsigned mode) {
    QFileDevice::Permissions p;
    // Each owner bit sets both the Owner and the User flag, since Qt keeps them apart.
    if (mode & 0400U) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200U) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100U) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040U) p |= QFileDevice::ReadGroup;
    if (mode & 0020U) p |= QFileDevice::WriteGroup;
    if (mode & 0010U) p |= QFileDevice::ExeGroup;
    if (mode & 0004U) p |= QFileDevice::ReadOther;
    if (mode & 0002U) p |= QFileDevice::WriteOther;
    if (mode & 0001U) p |= QFileDevice::ExeOther;
    return p;
}

// Only the Owner flags are read back, not the User ones, so to_qt followed by from_qt returns the
// same octal mode.
unsigned from_qt(QFileDevice::Permissions p) {
    unsigned m = 0;
    if (p & QFileDevice::ReadOwner) m |= 0400U;
    if (p & QFileDevice::WriteOwner) m |= 0200U;
    if (p & QFileDevice::ExeOwner) m |= 0100U;
    if (p & QFileDevice::ReadGroup) m |= 0040U;
    if (p & QFileDevice::WriteGroup) m |= 0020U;
    if (p & QFileDevice::ExeGroup) m |= 0010U;
    if (p & QFileDevice::ReadOther) m |= 0004U;
    if (p & QFileDevice::WriteOther) m |= 0002U;
    if (p & QFileDevice::ExeOther) m |= 0001U;
    return m;
}

}  // namespace

// A function-local static, built on the first call and shared after that.
const std::vector<std::string>& controller_folders() {
    static const std::vector<std::string> folders = {"/belvekem", "/root", "/etc",
                                                     "/etc/rc.d/functions.d"};
    return folders;
}

RootFolder::RootFolder(const std::string& root)
    : root_(QFileInfo(q(root)).canonicalFilePath().toStdString()) {
    if (root_.empty()) root_ = QDir::cleanPath(QDir(q(root)).absolutePath()).toStdString();
}

std::optional<std::string> RootFolder::resolve(const std::string& path, const std::string& cwd) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    // A relative path starts from cwd's components; an absolute one starts from none.
    if (path.front() != '/') parts = components(cwd);
    for (const std::string& part : components(path)) {
        // ".." is refused outright rather than popped, so even "a/../b" fails, while "." parts are
        // dropped. For example, resolve("x/./y", "/etc") gives "/etc/x/y".
        if (part == "..") return std::nullopt;
        if (part != ".") parts.push_back(part);
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    // No components at all, as for "/" or ".", give the root "/".
    return out.empty() ? std::string("/") : out;
}

std::optional<std::string> RootFolder::host_path(const std::string& path,
                                                 const std::string& cwd) const {
    const auto resolved = resolve(path, cwd);
    if (!resolved) return std::nullopt;
    std::string host = root_;
    // Each prefix is tested in turn, so a link at any depth, not only at the end, refuses the
    // path; the root itself is not tested here.
    for (const std::string& part : components(*resolved)) {
        host += "/" + part;
        // A link could point anywhere on the host: refuse it, whatever it names.
        if (QFileInfo(q(host)).isSymLink()) return std::nullopt;
    }
    return host;
}

bool RootFolder::has_folder(const std::string& host) {
    // True when the parent folder of the host path exists; the file itself need not exist.
    return QFileInfo(QFileInfo(q(host)).absolutePath()).isDir();
}

bool RootFolder::can_store(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    // Needs an accepted path, an existing parent folder, and a target that is not a folder; a
    // missing file passes.
    return host && has_folder(*host) && !QFileInfo(q(*host)).isDir();
}

bool RootFolder::make_folders(const std::string& path) {
    const auto host = host_path(path);
    // mkpath makes every missing folder on the way and also succeeds when the folder is already
    // there.
    return host && QDir().mkpath(q(*host));
}

bool RootFolder::make_controller_folders() {
    bool ok = true;
    // ok goes second, so every folder is tried even after one fails.
    for (const std::string& folder : controller_folders()) ok = make_folders(folder) && ok;
    return ok;
}

bool RootFolder::exists(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    return host && QFileInfo::exists(q(*host));
}

bool RootFolder::is_directory(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    return host && QFileInfo(q(*host)).isDir();
}

std::optional<std::string> RootFolder::read(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    if (!host || QFileInfo(q(*host)).isDir()) return std::nullopt;
    QFile f(q(*host));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll().toStdString();
}

std::optional<std::int64_t> RootFolder::size(const std::string& path,
                                             const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    if (!host) return std::nullopt;
    const QFileInfo info(q(*host));
    if (!info.exists() || info.isDir()) return std::nullopt;
    return info.size();
}

std::optional<std::string> RootFolder::md5(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    if (!host || QFileInfo(q(*host)).isDir()) return std::nullopt;
    QFile f(q(*host));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the open file in blocks, so the whole file is never held in memory at once.
    hash.addData(&f);
    return hash.result().toHex().toStdString();
}

bool RootFolder::store(const std::string& path, const std::string& bytes, bool at_end,
                       const std::string& cwd) {
    if (!can_store(path, cwd)) return false;
    // can_store has already shown that host_path accepts the path, so the dereference has a value.
    QFile f(q(*host_path(path, cwd)));
    // Truncate replaces the content, and Append keeps it and writes after the end; either mode
    // creates a missing file.
    if (!f.open(QIODevice::WriteOnly | (at_end ? QIODevice::Append : QIODevice::Truncate)))
        return false;
    // True only when every byte was written.
    return f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

bool RootFolder::write(const std::string& path, const std::string& bytes, const std::string& cwd) {
    return store(path, bytes, false, cwd);
}

bool RootFolder::append(const std::string& path, const std::string& bytes, const std::string& cwd) {
    return store(path, bytes, true, cwd);
}

bool RootFolder::truncate(const std::string& path, std::int64_t size, const std::string& cwd) {
    const auto host = host_path(path, cwd);
    // host is dereferenced only after can_store has shown that it has a value.
    if (size < 0 || !can_store(path, cwd)) return false;
    // QFile::resize needs an existing file, so an empty one is made first; resize then cuts the
    // file or lengthens it.
    if (!QFileInfo::exists(q(*host))) {
        QFile created(q(*host));
        if (!created.open(QIODevice::WriteOnly)) return false;
    }
    return QFile::resize(q(*host), size);
}

bool RootFolder::remove(const std::string& path, const std::string& cwd) {
    const auto host = host_path(path, cwd);
    if (!host || QFileInfo(q(*host)).isDir()) return false;
    return QFile::remove(q(*host));
}

bool RootFolder::rename(const std::string& from, const std::string& to, const std::string& cwd) {
    const auto a = host_path(from, cwd);
    const auto b = host_path(to, cwd);
    if (!a || !b || !QFileInfo::exists(q(*a)) || QFileInfo(q(*a)).isDir()) return false;
    // Renaming a file onto itself succeeds without touching it.
    if (*a == *b) return true;
    if (!can_store(to, cwd)) return false;
    // QFile::rename does not replace an existing file, so the target is removed first.
    if (QFileInfo::exists(q(*b)) && !QFile::remove(q(*b))) return false;
    return QFile::rename(q(*a), q(*b));
}

bool RootFolder::copy(const std::string& from, const std::string& to, const std::string& cwd) {
    // The whole source is read into memory, then written over the target through write.
    const auto bytes = read(from, cwd);
    return bytes && write(to, *bytes, cwd);
}

bool RootFolder::set_modified(const std::string& path, int year, int month, int day, int hour,
                              int minute, int second, const std::string& cwd) {
    const auto host = host_path(path, cwd);
    if (!host) return false;
    // The parts are read as local time; an impossible date such as February 30 makes when invalid,
    // and the call fails.
    const QDateTime when(QDate(year, month, day), QTime(hour, minute, second));
    if (!when.isValid()) return false;
    if (!QFileInfo::exists(q(*host))) {
        QFile created(q(*host));
        // A missing file is created, but only when its folder exists.
        if (!has_folder(*host) || !created.open(QIODevice::WriteOnly)) return false;
    }
    QFile f(q(*host));
    // setFileTime needs an open file, hence the ReadWrite open.
    if (!f.open(QIODevice::ReadWrite)) return false;
    return f.setFileTime(when, QFileDevice::FileModificationTime);
}

bool RootFolder::change_mode(const std::string& path, unsigned mask, char op,
                             const std::string& cwd) {
    const auto host = host_path(path, cwd);
    if (!host || !QFileInfo::exists(q(*host))) return false;
    unsigned m = from_qt(QFile::permissions(q(*host)));
    // With mode 0644, '+' and 0111 give 0755; '=' and 0 give 0, which the next step raises to 0600
    // for a file.
    if (op == '+')
        m |= mask;
    else if (op == '-')
        m &= ~mask;
    else
        m = mask;
    // A folder must also stay searchable, or every file below it is lost to the stand-in.
    m |= QFileInfo(q(*host)).isDir() ? 0700U : 0600U;
    return QFile::setPermissions(q(*host), to_qt(m));
}

std::optional<unsigned> RootFolder::mode(const std::string& path, const std::string& cwd) const {
    const auto host = host_path(path, cwd);
    if (!host || !QFileInfo::exists(q(*host))) return std::nullopt;
    // Built only from the Owner, Group and Other flags, for example 0644.
    return from_qt(QFile::permissions(q(*host)));
}

}  // namespace sim
