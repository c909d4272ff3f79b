#include "image/JpgInfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"

namespace image {

namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kQuantTables = 0xDB;
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::size_t kTableSize = 65;  // precision/number byte + 64 values
constexpr std::size_t kQualityProbe = 61;

// Table values for qualities 19..45; from 46 on T(q) = 2 * (100 - q), T(100) = 1.
constexpr std::array<int, 27> kLowQualityLimits = {263, 250, 238, 227, 217, 208, 200, 192, 185,
                                                   178, 172, 166, 161, 156, 151, 147, 142, 138,
                                                   135, 131, 128, 125, 121, 119, 116, 113, 111};

int qualityLimit(int q) {
    if (q == 100) return 1;
    if (q >= 46) return 2 * (100 - q);
    return kLowQualityLimits[static_cast<std::size_t>(q - 19)];
}

class SpanSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool read(std::uint8_t* dst, std::size_t n) {
        if (bytes_.size() - pos_ < n) {
            pos_ = bytes_.size();
            return false;
        }
        std::memcpy(dst, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    void skip(std::size_t n) { pos_ += std::min(n, bytes_.size() - pos_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class FileSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    bool read(std::uint8_t* dst, std::size_t n) { return std::fread(dst, 1, n, f_) == n; }
    // Seeking past the end is allowed; the next read then fails and ends the scan.
    void skip(std::size_t n) { std::fseek(f_, static_cast<long>(n), SEEK_CUR); }

private:
    std::FILE* f_;
};

template <class Source>
bool readByte(Source& src, std::uint8_t& b) {
    return src.read(&b, 1);
}

template <class Source>
bool readWord(Source& src, std::uint32_t& w) {
    std::uint8_t b[2];
    if (!src.read(b, 2)) return false;
    w = (std::uint32_t{b[0]} << 8) | b[1];
    return true;
}

// Reads the tables of a quantisation segment; false when the data ends.
template <class Source>
bool readQuantTables(Source& src, std::size_t body, JpgInfo& info) {
    std::size_t tables = body / kTableSize;
    for (std::size_t t = 0; t < tables; ++t) {
        std::uint8_t table[kTableSize];
        if (!src.read(table, kTableSize)) return false;
        // Only an 8-bit table number 0 (the luminance table) says anything here.
        if (table[0] == 0) info.quality = qualityFromTableValue(table[1 + kQualityProbe]);
    }
    // A 16-bit table does not fit the 65-byte stride; step over what is left of
    // the segment so the next marker is read from where it really starts.
    src.skip(body - tables * kTableSize);
    return true;
}

template <class Source>
bool readBaselineFrame(Source& src, std::size_t body, JpgInfo& info) {
    constexpr std::size_t kHeader = 5;  // precision, height, width
    if (body < kHeader) {  // too short to hold a size: not trusted
        src.skip(body);
        return true;
    }
    std::uint8_t b[kHeader];
    if (!src.read(b, kHeader)) return false;
    info.height = (b[1] << 8) | b[2];
    info.width = (b[3] << 8) | b[4];
    src.skip(body - kHeader);
    return true;
}

template <class Source>
JpgInfo scan(Source& src) {
    JpgInfo info;
    src.skip(2);
    for (;;) {
        std::uint8_t code;
        if (!readByte(src, code)) break;
        while (code == 0xFF)
            if (!readByte(src, code)) return info;
        if (code == kStartOfScan) break;
        std::uint32_t length;
        // A length that does not even cover itself would send the scan backwards.
        if (!readWord(src, length) || length < 2) break;
        std::size_t body = length - 2;
        bool more = true;
        if (code == kQuantTables)
            more = readQuantTables(src, body, info);
        else if (code == kBaselineFrame)
            more = readBaselineFrame(src, body, info);
        else
            src.skip(body);
        if (!more) break;
    }
    return info;
}

}  // namespace

std::int32_t qualityFromTableValue(int v) {
    for (int q = 100; q > 19; --q)
        if (v <= qualityLimit(q)) return q;
    return 19;
}

JpgInfo scanJpgInfo(std::span<const std::uint8_t> bytes) {
    SpanSource src(bytes);
    return scan(src);
}

JpgInfo loadJpgInfo(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(shell::openRegularFile(path), &std::fclose);
    if (!f)
        throw ole::Error("Cannot open file " + path);
    FileSource src(f.get());
    return scan(src);
}

std::size_t exifHeaderLength(std::span<const std::uint8_t> jpeg) {
    static constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
    std::size_t pos = 2;
    for (;;) {
        if (pos >= jpeg.size() || jpeg[pos] != 0xFF) return 0;
        while (pos < jpeg.size() && jpeg[pos] == 0xFF) ++pos;  // fill bytes
        if (jpeg.size() - pos < 3) return 0;
        std::uint8_t code = jpeg[pos++];
        bool metadata = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
        if (!metadata) return 0;  // tables or the frame come next: no EXIF before them
        std::size_t length = (std::size_t{jpeg[pos]} << 8) | jpeg[pos + 1];
        if (length < 2 || jpeg.size() - pos < length) return 0;
        bool exif = code == 0xE1 && length - 2 >= sizeof kExifId &&
                    std::memcmp(jpeg.data() + pos + 2, kExifId, sizeof kExifId) == 0;
        pos += length;
        if (exif) return pos;
    }
}

}  // namespace image
