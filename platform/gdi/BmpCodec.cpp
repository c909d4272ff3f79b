#include "platform/gdi/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/ole/Error.h"

namespace gdi {

namespace {

[[noreturn]] void notValid() { throw ole::Error("Bitmap image is not valid"); }
[[noreturn]] void readError() { throw ole::Error("Stream read error"); }

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::size_t kFileHeader = 14;

// The first bytes of a file being read are not enough: at least `bytes` are.
struct NeedMore {
    std::size_t bytes;
};

// Little-endian reads at absolute offsets; anything past the end is a short
// stream. The bytes at hand may be only the start of a longer file of `size`
// bytes: a read beyond them asks for more (NeedMore).
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> d) : d_(d), size_(d.size()) {}
    Bytes(std::span<const std::uint8_t> start, std::size_t size) : d_(start), size_(size) {}
    std::size_t size() const { return size_; }
    void need(std::size_t offset, std::size_t count) const {
        if (offset > size_ || count > size_ - offset) readError();
        if (offset + count > d_.size()) throw NeedMore{offset + count};
    }
    std::uint8_t u8(std::size_t at) const {
        need(at, 1);
        return d_[at];
    }
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return std::uint16_t(d_[at] | d_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        need(at, 4);
        return d_[at] | std::uint32_t(d_[at + 1]) << 8 | std::uint32_t(d_[at + 2]) << 16 | std::uint32_t(d_[at + 3]) << 24;
    }
    const std::uint8_t* at(std::size_t offset) const { return d_.data() + offset; }

private:
    std::span<const std::uint8_t> d_;
    std::size_t size_;
};

struct Header {
    std::size_t size = 0;  // of the information header
    bool os2 = false;
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t tableStart = 0;  // first byte after the headers and masks
};

bool masksValid(const std::uint32_t (&m)[3], int bpp) {
    if ((m[0] | m[1] | m[2]) == 0) return false;
    const std::uint64_t limit = std::uint64_t(1) << bpp;
    for (std::uint32_t mask : m) {
        if (mask == 0) continue;
        const std::uint32_t shifted = mask >> std::countr_zero(mask);
        if ((shifted & (shifted + 1)) != 0 || mask >= limit) return false;
    }
    return !((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2]));
}

Header readHeader(const Bytes& b) {
    Header h;
    h.size = b.u32(kFileHeader);
    if (h.size == 12) {
        h.os2 = true;
        h.width = b.u16(18);
        h.height = b.u16(20);
        if (b.u16(22) != 1) notValid();
        h.bpp = b.u16(24);
        h.tableStart = kFileHeader + 12;
    } else if (h.size >= 40) {
        b.need(kFileHeader, h.size);
        h.width = std::int32_t(b.u32(18));
        h.height = std::int32_t(b.u32(22));
        if (b.u16(26) != 1) notValid();
        h.bpp = b.u16(28);
        h.compression = b.u32(30);
        h.colorsUsed = b.u32(46);
        h.tableStart = kFileHeader + h.size;
    } else {
        notValid();
    }
    if (h.width <= 0 || h.height == 0) notValid();
    if (h.height < 0) h.topDown = true, h.height = -h.height;
    if (h.height > std::numeric_limits<std::int32_t>::max()) notValid();

    switch (h.compression) {
        case kRgb:
            if (h.bpp != 1 && h.bpp != 2 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
                notValid();
            break;
        case kRle8:
        case kRle4:
            // Run-length rows are always stored bottom-up.
            if (h.bpp != (h.compression == kRle8 ? 8 : 4) || h.topDown) notValid();
            break;
        case kBitFields:
        case kAlphaBitFields: {
            if (h.bpp != 16 && h.bpp != 32) notValid();
            // Version 2 and later headers hold the masks; after a 40-byte one they follow it.
            const std::size_t inHeader = h.compression == kBitFields ? 52 : 56;
            const std::size_t at = kFileHeader + 40;
            for (int i = 0; i < 3; ++i) h.masks[i] = b.u32(at + 4 * std::size_t(i));
            if (h.size < inHeader) h.tableStart = kFileHeader + 40 + (h.compression == kBitFields ? 12 : 16);
            if (!masksValid(h.masks, h.bpp)) notValid();
            break;
        }
        default:
            notValid();  // JPEG, PNG, Huffman and other stored forms
    }
    return h;
}

std::vector<RGBQuad> readColorTable(const Bytes& b, const Header& h, std::uint32_t offBits) {
    if (h.bpp > 8) return {};
    const std::size_t entrySize = h.os2 ? 3 : 4;
    std::size_t n = std::size_t(1) << h.bpp;
    if (!h.os2 && h.colorsUsed != 0) n = std::min<std::size_t>(n, h.colorsUsed);
    // A table that runs into the pixel data ends where they begin.
    if (offBits != 0 && offBits >= h.tableStart) n = std::min(n, (offBits - h.tableStart) / entrySize);
    if (n == 0) notValid();
    b.need(h.tableStart, n * entrySize);
    std::vector<RGBQuad> table(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = b.at(h.tableStart + i * entrySize);
        table[i] = RGBQuad{p[0], p[1], p[2], std::uint8_t(h.os2 ? 0 : p[3])};
    }
    return table;
}

void readRows(TBitmap& bmp, const Bytes& b, const Header& h, std::size_t offset) {
    const std::size_t stride = std::size_t(bmp.stride());
    const std::size_t rows = std::size_t(h.height);
    if (stride != 0 && rows > (b.size() - offset) / stride) readError();
    b.need(offset, rows * stride);
    for (std::size_t i = 0; i < rows; ++i) {
        const int y = h.topDown ? int(i) : int(rows - 1 - i);
        std::memcpy(bmp.scanLine(y), b.at(offset + i * stride), stride);
    }
}

// The rows straight from the file into the raster, which has the file's row
// layout: a few calls of scattered reads, each row landing where it belongs.
void readRows(TBitmap& bmp, int fd, const Header& h, std::size_t offset) {
    const std::size_t stride = std::size_t(bmp.stride());
    const int rows = int(h.height);
    std::uint8_t* bits = bmp.bits();
    std::vector<iovec> parts;
    parts.reserve(std::size_t(std::min(rows, IOV_MAX)));
    off_t at = off_t(offset);
    for (int i = 0; i < rows;) {
        parts.clear();
        const int first = i;
        for (; i < rows && int(parts.size()) < IOV_MAX; ++i) {
            const int y = h.topDown ? i : rows - 1 - i;
            parts.push_back(iovec{bits + std::size_t(y) * stride, stride});
        }
        // A short read (a signal, a file cut meanwhile) goes on where it stopped.
        std::size_t done = 0, want = std::size_t(i - first) * stride;
        std::size_t part = 0;
        while (done < want) {
            const ssize_t n = ::preadv(fd, parts.data() + part, int(parts.size() - part), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) readError();
            done += std::size_t(n), at += n;
            std::size_t left = std::size_t(n);
            while (left > 0 && left >= parts[part].iov_len) left -= parts[part++].iov_len;
            if (left > 0) {
                parts[part].iov_base = static_cast<std::uint8_t*>(parts[part].iov_base) + left;
                parts[part].iov_len -= left;
            }
        }
    }
}

// Run-length rows: runs, end of line, end of picture, jumps and literal
// stretches, as the compressed BMP forms define them. Pixels the stream does
// not reach stay index 0. A stream that simply stops ends the picture there;
// a run or a jump that leaves the picture makes the file invalid.
class RleDecoder {
public:
    RleDecoder(TBitmap& bmp, const Bytes& b, std::size_t offset, int bpp)
        : bmp_(bmp), b_(b), pos_(offset), bpp_(bpp) {}

    void run() {
        while (pos_ + 2 <= b_.size()) {
            const int count = b_.u8(pos_), value = b_.u8(pos_ + 1);
            pos_ += 2;
            if (count > 0) {
                writeRun(count, value);
                continue;
            }
            switch (value) {
                case 0: x_ = 0, ++y_; break;
                case 1: return;
                case 2: {
                    if (pos_ + 2 > b_.size()) return;
                    const int dx = b_.u8(pos_), dy = b_.u8(pos_ + 1);
                    pos_ += 2;
                    x_ += dx, y_ += dy;
                    if (x_ > bmp_.width() || y_ > bmp_.height()) notValid();
                    break;
                }
                default:
                    if (!writeLiteral(value)) return;
            }
        }
    }

private:
    std::uint8_t* row(int count) {
        if (y_ >= bmp_.height() || count > bmp_.width() - x_) notValid();
        return bmp_.scanLine(bmp_.height() - 1 - y_);
    }

    void put(std::uint8_t* r, int index) {
        if (bpp_ == 8) r[x_] = std::uint8_t(index);
        else r[x_ >> 1] = std::uint8_t(x_ & 1 ? (r[x_ >> 1] & 0xF0) | index : (r[x_ >> 1] & 0x0F) | index << 4);
        ++x_;
    }

    void writeRun(int count, int value) {
        std::uint8_t* r = row(count);
        for (int i = 0; i < count; ++i) put(r, bpp_ == 8 ? value : (i & 1 ? value & 15 : value >> 4));
    }

    // Literal pixels, padded to a 16-bit boundary; false when the data end first.
    bool writeLiteral(int count) {
        const std::size_t bytes = bpp_ == 8 ? std::size_t(count) : (std::size_t(count) + 1) / 2;
        if (bytes > b_.size() - pos_) return false;
        std::uint8_t* r = row(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t v = b_.u8(pos_ + std::size_t(bpp_ == 8 ? i : i / 2));
            put(r, bpp_ == 8 ? v : (i & 1 ? v & 15 : v >> 4));
        }
        pos_ += (bytes + 1) & ~std::size_t(1);
        return true;
    }

    TBitmap& bmp_;
    const Bytes& b_;
    std::size_t pos_;
    int bpp_;
    int x_ = 0, y_ = 0;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v)), out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF), put16(out, v >> 16);
}

// What the headers tell: the layout, the colour table and where the pixels start.
struct Layout {
    Header h;
    std::vector<RGBQuad> table;
    std::size_t offset = 0;
    bool rle = false;
};

Layout readLayout(const Bytes& b, bool (*fits)(long long, long long)) {
    if (b.size() < 2 || b.u8(0) != 'B' || b.u8(1) != 'M') notValid();
    b.need(0, kFileHeader + 4);
    Layout l;
    const std::uint32_t offBits = b.u32(10);
    l.h = readHeader(b);
    const Header& h = l.h;
    if (fits && !fits(h.width, h.height)) throw ole::Error("Out of system resources");
    if (offBits != 0 && offBits < h.tableStart) notValid();  // pixels inside the headers
    l.table = readColorTable(b, h, offBits);
    const std::size_t tableEnd = h.tableStart + l.table.size() * (h.os2 ? 3 : 4);
    l.offset = offBits != 0 ? offBits : tableEnd;
    if (l.offset > b.size()) readError();

    // Rows that cannot be in the file fail before any memory is taken for them.
    l.rle = h.compression == kRle8 || h.compression == kRle4;
    if (!l.rle) {
        const std::size_t stride = std::size_t(rowStride(int(h.width), h.bpp));
        if (std::size_t(h.height) > (b.size() - l.offset) / stride) readError();
    }
    return l;
}

// The raster of the layout: zeroed for run-length rows, which may leave
// pixels unset; unfilled for plain rows, which are all read.
TBitmap pictureOf(Layout& l) {
    TBitmap picture;
    const Header& h = l.h;
    try {
        if (l.rle)
            picture.assign(int(h.width), int(h.height), h.bpp, std::move(l.table), h.masks[0], h.masks[1], h.masks[2]);
        else
            picture.assignUnfilled(int(h.width), int(h.height), h.bpp, std::move(l.table), h.masks[0], h.masks[1],
                                   h.masks[2]);
    } catch (const std::invalid_argument&) {
        notValid();
    }
    picture.setOs2Header(h.os2);
    return picture;
}

// Reads `count` bytes at `at` into `into`; false when the file ends first.
bool readAt(int fd, std::uint8_t* into, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t n = ::pread(fd, into, count, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n, count -= std::size_t(n), at += n;
    }
    return true;
}

}  // namespace

void readBmp(TBitmap& bitmap, std::span<const std::uint8_t> data, bool (*fits)(long long, long long)) {
    const Bytes b(data);
    Layout l = readLayout(b, fits);
    TBitmap picture = pictureOf(l);
    if (l.rle) {
        RleDecoder(picture, b, l.offset, l.h.bpp).run();
        picture.keepFile(std::vector<std::uint8_t>(data.begin(), data.end()));
    } else {
        readRows(picture, b, l.h, l.offset);
    }
    bitmap = std::move(picture);
}

void readBmpFile(TBitmap& bitmap, int fd, bool (*fits)(long long, long long)) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) readError();
    const auto size = std::size_t(st.st_size);
    // The headers and the colour table from the start of the file, read in
    // growing steps for the rare file whose headers are long.
    std::vector<std::uint8_t> start;
    std::size_t want = std::min<std::size_t>(size, 4096);
    Layout l;
    for (;;) {
        start.resize(want);
        if (!readAt(fd, start.data(), want, 0)) readError();
        try {
            l = readLayout(Bytes(start, size), fits);
            break;
        } catch (const NeedMore& more) {
            want = std::min(size, std::max(more.bytes, 2 * want));
        }
    }
    if (l.rle) {
        // Compressed rows are small and the file is kept whole anyway.
        std::vector<std::uint8_t> data(size);
        if (!readAt(fd, data.data(), size, 0)) readError();
        readBmp(bitmap, data, fits);
        return;
    }
    TBitmap picture = pictureOf(l);
    readRows(picture, fd, l.h, l.offset);
    bitmap = std::move(picture);
}

BmpWriter::BmpWriter(const TBitmap& bitmap) : bitmap_(bitmap) {
    if (bitmap.empty() || !bitmap.keptFile().empty()) return;

    const int bpp = bitmap.bitsPerPixel();
    const int w = bitmap.width(), h = bitmap.height();
    const bool os2 = bitmap.os2Header() && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24) && w <= 0xFFFF && h <= 0xFFFF;
    const std::size_t headerSize = os2 ? 12 : 40;
    const std::size_t maskBytes = bitmap.hasMasks() ? 12 : 0;
    std::vector<RGBQuad> table = bpp <= 8 ? bitmap.palette() : std::vector<RGBQuad>{};
    // The old header has no count of colours: its readers expect a full table
    // (pictures of more than 8 bits have none).
    if (os2 && bpp <= 8) table.resize(std::size_t(1) << bpp, RGBQuad{0, 0, 0, 0});
    const std::size_t entrySize = os2 ? 3 : 4;
    const std::size_t offBits = kFileHeader + headerSize + maskBytes + table.size() * entrySize;
    const std::size_t stride = std::size_t(bitmap.stride());
    const std::size_t imageSize = stride * std::size_t(h);
    if (imageSize > 0xFFFFFFFFu - offBits) throw ole::Error("Out of system resources");

    std::vector<std::uint8_t>& out = head_;
    out.reserve(offBits);
    out.push_back('B'), out.push_back('M');
    put32(out, std::uint32_t(offBits + imageSize));
    put32(out, 0);
    put32(out, std::uint32_t(offBits));
    if (os2) {
        put32(out, 12);
        put16(out, std::uint16_t(w)), put16(out, std::uint16_t(h));
        put16(out, 1), put16(out, std::uint16_t(bpp));
    } else {
        put32(out, 40);
        put32(out, std::uint32_t(w)), put32(out, std::uint32_t(h));
        put16(out, 1), put16(out, std::uint16_t(bpp));
        put32(out, maskBytes ? kBitFields : kRgb);
        put32(out, std::uint32_t(imageSize));
        put32(out, 0), put32(out, 0);  // no resolution
        put32(out, std::uint32_t(table.size()));
        put32(out, 0);
    }
    if (maskBytes) put32(out, bitmap.redMask()), put32(out, bitmap.greenMask()), put32(out, bitmap.blueMask());
    for (const RGBQuad& q : table) {
        out.push_back(q.blue), out.push_back(q.green), out.push_back(q.red);
        if (!os2) out.push_back(q.reserved);
    }
    rows_ = true;
}

std::uint64_t BmpWriter::size() const {
    if (!rows_) return bitmap_.keptFile().size();
    return head_.size() + std::uint64_t(bitmap_.stride()) * std::uint64_t(bitmap_.height());
}

void BmpWriter::write(const std::function<void(const std::uint8_t*, std::size_t)>& put) const {
    if (!rows_) {
        // Nothing for an empty bitmap; the kept file for an unchanged compressed one.
        const std::vector<std::uint8_t>& kept = bitmap_.keptFile();
        if (!kept.empty() && !bitmap_.empty()) put(kept.data(), kept.size());
        return;
    }
    put(head_.data(), head_.size());
    const std::size_t stride = std::size_t(bitmap_.stride());
    const int w = bitmap_.width();
    // The fourth byte of a device pixel is unused: it is written as zero.
    const bool device32 = bitmap_.isDevice() && bitmap_.bitsPerPixel() == 32;
    std::vector<std::uint8_t> line(device32 ? stride : 0);
    for (int y = bitmap_.height() - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap_.scanLine(y);
        if (device32) {
            std::memcpy(line.data(), row, stride);
            for (int x = 0; x < w; ++x) line[4 * std::size_t(x) + 3] = 0;
            row = line.data();
        }
        put(row, stride);
    }
}

std::vector<std::uint8_t> writeBmp(const TBitmap& bitmap) {
    const BmpWriter writer(bitmap);
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(writer.size()));
    writer.write([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

}  // namespace gdi
