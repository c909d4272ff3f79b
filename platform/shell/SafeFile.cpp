#include "platform/shell/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// The temporary file lives in the target's folder so the final rename stays
// on one file system and is atomic.
struct TempFile {
    std::string name;
    std::FILE* file = nullptr;

    explicit TempFile(const std::string& target) {
        std::string pattern = folderOf(target) + "/.pixmora-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = ::mkstemp(buf.data());
        if (fd < 0) throw ole::Error("Cannot create file " + target);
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
            throw ole::Error("Cannot create file " + target);
        }
    }
    ~TempFile() {
        if (file) std::fclose(file);
        if (!name.empty()) ::unlink(name.c_str());
    }
    void commit(const std::string& target) {
        bool ok = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        ok = (std::fclose(file) == 0) && ok;
        file = nullptr;
        if (!ok) throw ole::Error("Stream write error");
        if (::rename(name.c_str(), target.c_str()) != 0) throw ole::Error("Cannot create file " + target);
        name.clear();
    }
};

}  // namespace

void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& produce) {
    struct stat st;
    if (path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        throw ole::Error("Cannot create file " + path);
    TempFile temp(path);
    produce(temp.file);
    if (std::ferror(temp.file)) throw ole::Error("Stream write error");
    temp.commit(path);
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    writeFileAtomically(path, [&](std::FILE* f) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            throw ole::Error("Stream write error");
    });
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ole::Error("Cannot open file " + path);
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) throw ole::Error("Cannot open file " + path);
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    if (std::ferror(f)) throw ole::Error("Stream read error");
    return data;
}

}  // namespace shell
