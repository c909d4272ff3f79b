/*
 * Reserves, copies and deletes capture files through direct POSIX calls, turning errno into an
 * HRESULT at each failure. The three functions share no state. Reserving and copying work on
 * regular files alone, and both remove what they were making when a later step fails.
 */
#include "platform/media/CaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace media {
namespace {

constexpr HRESULT kDiskFull = ::hr(0x80070070);  // ERROR_DISK_FULL

// A used-up quota and a file size limit count as a full disk too. An errno not listed, such as
// ENOENT, becomes E_FAIL.
HRESULT fromErrno(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kDiskFull;
    if (error == EACCES || error == EPERM || error == EROFS) return E_ACCESSDENIED;
    return E_FAIL;
}

}  // namespace

HRESULT allocCaptureFile(const std::string& path, std::uint64_t bytes) {
    if (path.empty() || path.find('\0') != std::string::npos) return E_INVALIDARG;
    // An existing file loses its contents here. O_NOFOLLOW refuses a link as the last part of the
    // path, and O_NONBLOCK keeps the open from hanging on a FIFO without a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return fromErrno(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return E_ACCESSDENIED;
    }
    HRESULT result = S_OK;
    if (bytes > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0) {
        // A file system that cannot reserve is no reason to refuse the capture.
        if (errno != EOPNOTSUPP && errno != ENOSYS) result = fromErrno(errno);
    }
    ::close(fd);
    if (result != S_OK) ::unlink(path.c_str());
    return result;
}

HRESULT copyCaptureFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return E_INVALIDARG;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fromErrno(errno);
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return E_FAIL;
    }
    const std::string temporary = to + ".part" + std::to_string(::getpid());
    // O_EXCL refuses a name that is already there, so the unlink at the end removes only a file
    // this call created.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        // Taken before close, which may overwrite errno.
        const HRESULT hr = fromErrno(errno);
        ::close(in);
        return hr;
    }
    std::vector<char> buffer(1 << 16);
    HRESULT result = S_OK;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            result = fromErrno(errno);
            break;
        }
        // A write may take less than asked: of 65536 bytes read, 40000 written leaves 25536 for
        // the next round.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                result = fromErrno(errno);
                break;
            }
            done += w;
        }
        if (result != S_OK) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so this must succeed before the
    // rename replaces the target.
    if (::close(out) != 0 && result == S_OK) result = fromErrno(errno);
    if (result == S_OK && ::rename(temporary.c_str(), to.c_str()) != 0) result = fromErrno(errno);
    if (result != S_OK) ::unlink(temporary.c_str());
    return result;
}

bool deleteCaptureFile(const std::string& path) {
    struct stat st{};
    // lstat looks at a link itself, and unlink then removes the link and not its target.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace media
