/*
 * Serves byte ranges of a TIFF from memory, a file descriptor or a stream behind one interface.
 * Each read first checks its range with contains against the known size, then copies; the file
 * source lowers that size when data runs out early.
 */
#include "tiff/TIFFSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tiffcodec {

bool TMemorySource::read(std::uint64_t offset, void* dst, std::size_t n) const {
    if (!contains(offset, n)) return false;
    if (n) std::memcpy(dst, data_.data() + offset, n);
    return true;
}

std::span<const std::uint8_t> TMemorySource::view(std::uint64_t offset, std::size_t n) const {
    if (!contains(offset, n)) return {};
    return data_.subspan(static_cast<std::size_t>(offset), n);
}

TFileSource::~TFileSource() { ::close(fd_); }

bool TFileSource::read(std::uint64_t offset, void* dst, std::size_t n) const {
    if (!contains(offset, n)) return false;
    auto* to = static_cast<std::uint8_t*>(dst);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, to + got, std::min<std::size_t>(n - got, SSIZE_MAX), static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // The size shrinks to what was really there, so later reads past that point fail in
            // contains. If 60 of 100 bytes at 4000 arrive, the size becomes 4060.
            size_ = offset + got;
            cutShort_ = true;
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

TStreamSource::TStreamSource(std::istream& stream) : stream_(stream) {
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    std::streamoff end = stream_.tellg();
    if (stream_ && end >= 0) {
        size_ = static_cast<std::uint64_t>(end);
        sized_ = true;
    }
    stream_.clear();
}

bool TStreamSource::read(std::uint64_t offset, void* dst, std::size_t n) const {
    if (!contains(offset, n)) return false;
    if (n == 0) return true;
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    // A failed seek also ends here, with a count of 0. The state is cleared afterwards so that a
    // short read does not block later use.
    bool ok = stream_.gcount() == static_cast<std::streamsize>(n);
    stream_.clear();
    return ok;
}

}  // namespace tiffcodec
