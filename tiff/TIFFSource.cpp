#include "tiff/TIFFSource.h"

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
    bool ok = stream_.gcount() == static_cast<std::streamsize>(n);
    stream_.clear();
    return ok;
}

}  // namespace tiffcodec
