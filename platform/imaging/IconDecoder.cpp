/*
 * Picks one picture out of an icon file and turns a bitmap entry into straight ARGB.
 * chooseIconEntry walks the directory, measures entries through shapeOf and hands back a view into
 * the caller's bytes, which must outlive it. decodeIconBitmap measures its entry again, since it
 * can be called on its own, then works out where the colour table, the colour rows and the mask
 * lie and checks where they end before it reads a pixel.
 */
#include "platform/imaging/IconDecoder.h"

#include <cstring>
#include <vector>

#include "platform/gdi/DecodeLimits.h"

namespace imaging {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool isPng(Bytes b) { return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0; }

// What an entry holds, read from its own header rather than the directory,
// which writers often leave at 0 or get wrong.
struct Shape {
    std::int64_t width = 0, height = 0;
    int bits = 0;
};

// Both branches check the length before they read further: 26 bytes just reach the PNG colour type
// at offset 25, and 40 bytes cover the bitmap header. Only headers are looked at, so a shape does
// not prove that the pixels are there.
std::optional<Shape> shapeOf(Bytes b, bool png) {
    if (png) {
        // The IHDR chunk follows the signature: length, type, width, height, depth, colour type.
        if (b.size() < 26 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        const auto be32 = [&](std::size_t at) {
            return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
        };
        // Samples per pixel by colour type, 0 for the undefined types 1 and 5. Type 6 at depth 8
        // gives 4 * 8 = 32 bits; a palette image (type 3) counts its index depth alone.
        static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
        const int type = b[25];
        const int channels = type <= 6 ? kChannels[type] : 0;
        return Shape{be32(16), be32(20), type == 3 ? b[24] : b[24] * channels};
    }
    if (b.size() < 40 || le32(b.data()) < 40) return std::nullopt;
    // Through int32 so that a negative field stays negative. A 32 x 32 icon states a height of 64,
    // halved to 32 below.
    const auto width = std::int64_t(std::int32_t(le32(b.data() + 4)));
    const auto height = std::int64_t(std::int32_t(le32(b.data() + 8))) / 2;  // colours and mask
    return Shape{width, height, int(le16(b.data() + 14))};
}

std::uint32_t argb(unsigned r, unsigned g, unsigned b, unsigned a) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

std::optional<IconEntry> chooseIconEntry(Bytes file) {
    if (file.size() < 6 || le16(file.data()) != 0 || le16(file.data() + 2) != 1) return std::nullopt;
    const std::size_t count = le16(file.data() + 4);
    std::optional<IconEntry> best;
    Shape bestShape;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        if (at + 16 > file.size()) break;
        const std::uint64_t size = le32(file.data() + at + 8), offset = le32(file.data() + at + 12);
        // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
        // offset 90 with size 20 is passed over, as only 10 bytes remain.
        if (offset >= file.size() || size > file.size() - offset || size == 0) continue;
        const Bytes data = file.subspan(std::size_t(offset), std::size_t(size));
        const bool png = isPng(data);
        const auto shape = shapeOf(data, png);
        // An entry whose size the limits refuse could never be shown; passing
        // it over also keeps every area below within 64 bits.
        if (!shape || !gdi::pictureFits(shape->width, shape->height)) continue;
        const std::int64_t area = shape->width * shape->height, bestArea = bestShape.width * bestShape.height;
        // Both comparisons are strict, which keeps the earlier entry on a full tie.
        if (!best || area > bestArea || (area == bestArea && shape->bits > bestShape.bits)) {
            best = IconEntry{data, png};
            bestShape = *shape;
        }
    }
    return best;
}

Status decodeIconBitmap(Bytes dib, GpBitmap& out) {
    const auto shape = shapeOf(dib, false);
    if (!shape || !gdi::pictureFits(shape->width, shape->height)) return OutOfMemory;
    const std::uint32_t headerSize = le32(dib.data());
    const int bits = shape->bits;
    const std::uint32_t compression = le32(dib.data() + 16);
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) return OutOfMemory;
    const int w = int(shape->width), h = int(shape->height);
    // The colour table: as many entries as the header says, or the full set.
    std::size_t colours = 0;
    if (bits <= 8) {
        colours = le32(dib.data() + 32);
        // A count of 0 or one beyond the depth means the full set: at 4 bits, both 0 and 20 become
        // 16.
        if (colours == 0 || colours > (std::size_t(1) << bits)) colours = std::size_t(1) << bits;
    }
    const std::uint64_t tableAt = headerSize, pixelsAt = tableAt + 4 * colours;
    // Rows are padded to whole 32-bit words: 17 pixels of 24 bits are 408 bits, so 13 words or 52
    // bytes.
    const std::uint64_t stride = (std::uint64_t(w) * std::uint64_t(bits) + 31) / 32 * 4;
    const std::uint64_t maskStride = (std::uint64_t(w) + 31) / 32 * 4;
    const std::uint64_t maskAt = pixelsAt + stride * std::uint64_t(h);
    // The mask may be missing from a 32-bit entry, which carries its own alpha.
    if (maskAt > dib.size()) return OutOfMemory;
    const bool haveMask = maskAt + maskStride * std::uint64_t(h) <= dib.size();
    if (!haveMask && bits != 32) return OutOfMemory;

    GpBitmap bitmap(w, h, PixelFormat32bppARGB, 0);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = dib.data() + pixelsAt + stride * std::uint64_t(h - 1 - y);  // bottom-up
        for (int x = 0; x < w; ++x) {
            std::uint32_t c;
            if (bits == 32) {
                const std::uint8_t* p = row + 4 * x;
                c = argb(p[2], p[1], p[0], p[3]);
                anyAlpha |= p[3] != 0;
            } else if (bits == 24) {
                const std::uint8_t* p = row + 3 * x;
                c = argb(p[2], p[1], p[0], 255);
            } else {
                const unsigned perByte = 8 / unsigned(bits);
                const unsigned byte = row[std::size_t(x) / perByte];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned shift = 8 - unsigned(bits) * (unsigned(x) % perByte + 1);
                const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
                if (index < colours) {
                    const std::uint8_t* q = dib.data() + tableAt + 4 * index;
                    c = argb(q[2], q[1], q[0], 255);
                } else {
                    c = argb(0, 0, 0, 255);
                }
            }
            bitmap.setPixel(x, y, c);
        }
    }
    // A 32-bit entry with an alpha channel is drawn by it; every other by its mask.
    if (!(bits == 32 && anyAlpha) && haveMask) {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* mask = dib.data() + maskAt + maskStride * std::uint64_t(h - 1 - y);
            for (int x = 0; x < w; ++x) {
                // A set mask bit means transparent, leftmost pixel in the top bit: x = 10 is bit 5
                // of byte 1. Elsewhere alpha is forced to 255, which a 32-bit entry with all-zero
                // alpha needs to be visible.
                const bool clear = (mask[x / 8] >> (7 - x % 8)) & 1;
                const std::uint32_t c = bitmap.pixel(x, y);
                bitmap.setPixel(x, y, clear ? 0 : (c | 0xFF000000u));
            }
        }
    } else if (!anyAlpha) {
        // Reached only by a 32-bit entry with neither alpha nor mask, which would otherwise be
        // wholly invisible.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bitmap.setPixel(x, y, bitmap.pixel(x, y) | 0xFF000000u);
    }
    out = std::move(bitmap);
    return Ok;
}

}  // namespace imaging
