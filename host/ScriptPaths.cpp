/*
 * Splits, joins and resolves script paths as plain text, lists and tests what they name, and
 * replaces files whole. The text helpers build on pathFileName and pathParent, which first drop
 * trailing slashes; matchingEntries combines them with folderEntries and the stat tests. Copying
 * and writing share replaceFile, which takes a callback that fills the new file's descriptor.
 * Failed opens, reads, writes and renames pass through errorOf, which turns errno into a script
 * run-time error.
 */
#include "host/ScriptPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

namespace host {

namespace {

// Stops at one character, so "/" and "///" both give "/" and the root is never cut down to an
// empty path.
std::string withoutTrailingSlashes(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

// The error number comes in as an argument, so it is read before anything run during unwinding can
// change errno.
[[noreturn]] void fail(int errnum, RuntimeError missing) { throw RuntimeFailure(errorOf(errnum, missing)); }

// The mask can only be read by setting it, so it is zero for the whole process until the second
// call restores it.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A closed descriptor on every path out.
struct Fd {
    // -1 means there is nothing to close; replaceFile puts it back once it takes over closing the
    // file itself.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write() may take fewer bytes than asked, so the loop moves on by what was accepted and repeats a
// call that a signal interrupted.
void writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(errno, RuntimeError::PathNotFound);
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace

std::string pathFileName(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    if (p == "/") return "";
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string pathParent(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos || p == "/") return "";
    // Steps back over the whole run of slashes: "a//b" has its last slash at 2, end drops to 1 and
    // the parent is "a". Reaching 0 means only slashes came before the name, so the parent is the
    // root.
    std::size_t end = slash;
    while (end > 0 && p[end - 1] == '/') --end;
    return end == 0 ? "/" : p.substr(0, end);
}

// The last dot splits the name even when it comes first: ".profile" has an empty base name and the
// extension "profile".
std::string pathBaseName(const std::string& path) {
    const std::string name = pathFileName(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string pathExtension(const std::string& path) {
    const std::string name = pathFileName(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string pathJoin(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    const bool folderEnds = folder.back() == '/';
    const bool nameStarts = name.front() == '/';
    // Drops just one of the two slashes that meet: "a/" and "/b" give "a/b".
    if (folderEnds && nameStarts) return folder + name.substr(1);
    if (folderEnds || nameStarts) return folder + name;
    return folder + "/" + name;
}

std::string pathAbsolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::current_path(ec);
    if (ec) throw RuntimeFailure(RuntimeError::PathNotFound);
    // An absolute path replaces the base in the join. Normalizing works on the text alone, so the
    // path need not exist, and ".." removes the part before it even if that part is a link.
    std::string out = (path.empty() ? base : (base / path)).lexically_normal().string();
    return withoutTrailingSlashes(out);
}

bool hasWildcard(const std::string& path) {
    return pathFileName(path).find_first_of("*?") != std::string::npos;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) fail(errno, RuntimeError::PathNotFound);
    std::vector<std::string> names;
    try {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    // readdir() promises no order; sorting by bytes makes listings repeatable and puts "B" before
    // "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Wildcards count only in the last part; the folder part is taken literally, and a folder that
// can't be opened throws instead of giving an empty list. For "*.txt" the folder is "", so the
// working folder is listed and results come back as bare names.
std::vector<std::string> matchingEntries(const std::string& spec, bool folders) {
    const std::string pattern = pathFileName(spec);
    const std::string folder = pathParent(spec);
    std::vector<std::string> out;
    for (const std::string& name : folderEntries(folder)) {
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        const std::string path = pathJoin(folder, name);
        if (folders ? isFolder(path) : isRegularFile(path)) out.push_back(path);
    }
    return out;
}

// Any failure of stat() gives false, a folder that may not be searched included, not just a
// missing entry.
bool statPath(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

// ENOENT alone depends on the caller: copyRegularFile passes FileNotFound for its source, while
// opening a folder or writing passes PathNotFound.
RuntimeError errorOf(int errnum, RuntimeError missing) {
    switch (errnum) {
        case ENOENT: return missing;
        case ENOTDIR: return RuntimeError::PathNotFound;
        case EACCES: case EPERM: case EROFS: case ETXTBSY: case EBUSY: case EISDIR: case ENOTEMPTY:
            return RuntimeError::PermissionDenied;
        case EEXIST: return RuntimeError::FileAlreadyExists;
        case ENOSPC: case EDQUOT: return RuntimeError::DiskFull;
        case ENAMETOOLONG: case EINVAL: case ELOOP: return RuntimeError::BadFileNameOrNumber;
        case ENOMEM: return RuntimeError::OutOfMemory;
        case EXDEV: return RuntimeError::PathFileAccess;
        default: return RuntimeError::DeviceIO;
    }
}

namespace {

// Where a write to path lands: the file a link leads to, or path itself when
// nothing is there yet. Anything but a regular file is refused.
std::string writeTarget(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return path;
        fail(errno, RuntimeError::PathNotFound);
    }
    if (!S_ISREG(st.st_mode)) throw RuntimeFailure(RuntimeError::PermissionDenied);
    std::error_code ec;
    // Resolving the links matters because rename() over a link would replace the link itself, not
    // the file it leads to.
    const auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

// Writes what fill() produces into a new file beside target, then renames it
// over the target.
template <class Fill>
void replaceFile(const std::string& path, mode_t mode, Fill&& fill) {
    const std::string target = writeTarget(path);
    std::random_device random;
    // The temporary file shares the target's folder because rename() can't cross file systems. For
    // "d/a.txt" the name has the form "d/.a.txt.123.tmp".
    const std::string temp =
        pathJoin(pathParent(target), "." + pathFileName(target) + "." + std::to_string(random()) + ".tmp");
    Fd out;
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Fails before the try block, so a file that already had this name, refused by O_EXCL, is not
    // unlinked.
    if (out.fd < 0) fail(errno, RuntimeError::PathNotFound);
    try {
        fill(out.fd);
        // Flushes the data to the device before the rename makes it visible; EINVAL is let through
        // because some files don't support syncing.
        if (::fsync(out.fd) != 0 && errno != EINVAL) fail(errno, RuntimeError::PathNotFound);
        // Takes the descriptor out of the guard first, so it is not closed a second time even when
        // close() reports an error.
        const int fd = std::exchange(out.fd, -1);
        if (::close(fd) != 0) fail(errno, RuntimeError::PathNotFound);
        if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno, RuntimeError::PathNotFound);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

}  // namespace

void copyRegularFile(const std::string& from, const std::string& to) {
    Fd in;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the check
    // below then refuses it.
    in.fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0) fail(errno, RuntimeError::FileNotFound);
    struct stat st{};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeFailure(RuntimeError::FileNotFound);
    // Carries the source's permission bits over, though open() still applies the umask: 0664 under
    // 022 becomes 0644.
    replaceFile(to, st.st_mode & 07777, [&](int out) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                fail(errno, RuntimeError::FileNotFound);
            }
            if (got == 0) break;
            writeAll(out, buffer.data(), static_cast<std::size_t>(got));
        }
    });
}

void writeRegularFile(const std::string& to, const char* data, std::size_t size) {
    replaceFile(to, 0666 & ~currentUmask(), [&](int out) { writeAll(out, data, size); });
}

}  // namespace host
