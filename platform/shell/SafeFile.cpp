#include "platform/shell/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ole/Error.h"

namespace shell {

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save really replaces: a symlink is followed (through a chain of
// them, dangling ones included) to the name it points at, so the link stays
// and the file it names gets the new bytes.
std::string resolveTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0 || std::size_t(n) >= buf.size()) return {};
        std::string link(buf.data(), std::size_t(n));
        current = link.starts_with('/') ? link : folderOf(current) + "/" + link;
    }
    return {};  // a loop of links
}

// The temporary file lives in the target's folder so the final rename stays
// on one file system and is atomic.
struct TempFile {
    // Writers hand over a few bytes at a time (a TIFF strip, a BMP row): the
    // stream gathers them into large writes. The C library's own buffer is a
    // single page, which turns a big save into thousands of system calls.
    static constexpr std::size_t kBufferSize = std::size_t(256) << 10;

    std::string name;
    std::unique_ptr<char[]> buffer;
    std::FILE* file = nullptr;

    // target is the file replaced, shown the name the client gave.
    TempFile(const std::string& target, const std::string& shown) {
        std::string pattern = folderOf(target) + "/.pixmora-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = ::mkstemp(buf.data());
        if (fd < 0) throw ole::Error("Cannot create file " + shown);
        name.assign(buf.data());
        // Keep the permissions a newly created file would get, or the old file's.
        struct stat st;
        if (::stat(target.c_str(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            ::unlink(name.c_str());
            throw ole::Error("Cannot create file " + shown);
        }
        buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        std::setvbuf(file, buffer.get(), _IOFBF, kBufferSize);
    }
    ~TempFile() {
        if (file) std::fclose(file);
        if (!name.empty()) ::unlink(name.c_str());
    }
    void commit(const std::string& target, const std::string& shown) {
        bool ok = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        ok = (std::fclose(file) == 0) && ok;
        file = nullptr;
        if (!ok) throw ole::Error("Stream write error");
        if (::rename(name.c_str(), target.c_str()) != 0) throw ole::Error("Cannot create file " + shown);
        name.clear();
    }
};

}  // namespace

void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& produce) {
    // Only a regular file (or a name not yet taken) is ever replaced: a
    // folder, device, FIFO or socket is refused and left as it is.
    const std::string target = path.empty() ? std::string() : resolveTarget(path);
    struct stat st;
    if (target.empty() || (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        throw ole::Error("Cannot create file " + path);
    TempFile temp(target, path);
    produce(temp.file);
    if (std::ferror(temp.file)) throw ole::Error("Stream write error");
    temp.commit(target, path);
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    writeFileAtomically(path, [&](std::FILE* f) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            throw ole::Error("Stream write error");
    });
}

std::FILE* openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::FILE* f = openRegularFile(path);
    if (!f) throw ole::Error("Cannot open file " + path);
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    if (std::ferror(f)) throw ole::Error("Stream read error");
    return data;
}

}  // namespace shell
