/*
 * Stores a bitmap's pixels, layout and side data in one Raster value and converts between layouts
 * of 1 to 32 bits per pixel. Operations that change size or layout build a complete new Raster
 * with makeRaster and only then move it into r_, so a failed allocation leaves the old picture in
 * place. Colours travel as 00BBGGRR: PixelCodec decodes a stored value to that form and encodes it
 * for another layout, while getRaw and putRaw deal with the packing inside a row. Pixel blocks are
 * counted in liveBytes when allocated and taken off by their deleter.
 */
#include "platform/gdi/TBitmap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/PixelMemory.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/TCanvas.h"
#include "platform/ole/Error.h"


namespace gdi {

namespace {

[[noreturn]] void outOfResources() { throw ole::Error("Out of system resources"); }

// Every block of pixel memory is counted, and a request that would take the
// live total above the decode limits' memory (platform/gdi/DecodeLimits.h)
// fails up front with "Out of system resources", as it would on a system that
// cannot create the bitmap. One raster alone is also held to the decode
// limits' `rasterBytes`.
std::atomic<std::size_t> liveBytes{0};

std::size_t memoryLimit() { return decodeLimits().memory; }

// Up to 8 bits a stored value is an index into the palette; above that it holds the colour
// channels themselves.
bool isIndexed(int bpp) { return bpp <= 8; }

// One colour channel of a packed pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
};

// Shift and width come from the mask alone, so 0x07E0 gives shift 5 and 6 bits. The bit count is
// the channel's width only because checkMasks admits nothing but unbroken runs of ones. A zero
// mask gives a channel of no bits, which decodes to 0.
Channel channelOf(std::uint32_t mask) {
    if (mask == 0) return {};
    return {mask, std::countr_zero(mask), std::popcount(mask)};
}

// An n-bit channel value as 0-255, by repeating its bits (so all ones is 255).
std::uint32_t expand(std::uint32_t v, int bits) {
    // Without this return a channel of no bits would never fill the 8 bits and the loop below
    // would not end.
    if (bits == 0) return 0;
    if (bits >= 8) return v >> (bits - 8);
    std::uint32_t r = 0;
    int filled = 0;
    // For the 5-bit value 16 the first round gives 16, the second 16 << 5 | 16 = 528 with 10 bits
    // filled, and dropping the 2 surplus bits leaves 132. The value 31 gives 1023 and then 255.
    while (filled < 8) {
        r = r << bits | v;
        filled += bits;
    }
    return r >> (filled - 8);
}

// 0-255 as an n-bit channel value.
std::uint32_t compress(std::uint32_t c, int bits) {
    if (bits == 0) return 0;
    if (bits <= 8) return c >> (8 - bits);
    std::uint64_t r = 0;
    int filled = 0;
    // The byte is repeated until the channel is covered, then the surplus is shifted out: 255 for
    // 10 bits becomes 65535 with 16 bits filled, and >> 6 leaves 1023.
    while (filled < bits) {
        r = r << 8 | c;
        filled += 8;
    }
    return std::uint32_t(r >> (filled - bits));
}

// Reads the stored value of pixel x without interpreting it. Below 8 bits the leftmost pixel sits
// in the highest bits of its byte: at 1 bit, pixel 10 is in byte 1 at shift 7 - 2 = 5. Wider
// values are put together byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters. x is not checked here.
std::uint32_t getRaw(const std::uint8_t* row, int x, int bpp) {
    switch (bpp) {
        case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
        case 2: return row[x >> 2] >> (6 - 2 * (x & 3)) & 3;
        case 4: return row[x >> 1] >> ((x & 1) ? 0 : 4) & 15;
        case 8: return row[x];
        case 16: return row[2 * x] | std::uint32_t(row[2 * x + 1]) << 8;
        case 24: {
            const std::uint8_t* p = row + 3 * std::ptrdiff_t(x);
            return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        }
        default: {
            const std::uint8_t* p = row + 4 * std::ptrdiff_t(x);
            return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        }
    }
}

// The inverse of getRaw. Below 8 bits it rewrites the shared byte, clearing only this pixel's bits
// and trimming v to fit, so the neighbouring pixels survive. Wider values lose whatever lies above
// the pixel's size.
void putRaw(std::uint8_t* row, int x, int bpp, std::uint32_t v) {
    switch (bpp) {
        case 1: {
            const int s = 7 - (x & 7);
            row[x >> 3] = std::uint8_t((row[x >> 3] & ~(1 << s)) | (v & 1) << s);
            break;
        }
        case 2: {
            const int s = 6 - 2 * (x & 3);
            row[x >> 2] = std::uint8_t((row[x >> 2] & ~(3 << s)) | (v & 3) << s);
            break;
        }
        case 4: {
            const int s = (x & 1) ? 0 : 4;
            row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15 << s)) | (v & 15) << s);
            break;
        }
        case 8: row[x] = std::uint8_t(v); break;
        case 16:
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
            break;
        case 24: {
            std::uint8_t* p = row + 3 * std::ptrdiff_t(x);
            p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16);
            break;
        }
        default: {
            std::uint8_t* p = row + 4 * std::ptrdiff_t(x);
            p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16);
            p[3] = std::uint8_t(v >> 24);
            break;
        }
    }
}

// Turns the stored values of one raster layout into 00BBGGRR and back.
class PixelCodec {
public:
    // Without masks, 16-bit pixels are read as five bits per channel and deeper ones as eight,
    // with blue lowest. The palette is held by reference, so a codec must not be used after its
    // bitmap's raster has been replaced.
    PixelCodec(const TBitmap& b, ColorMatcher* matcher = nullptr)
        : bpp_(b.bitsPerPixel()), palette_(b.palette()), matcher_(matcher) {
        std::uint32_t r = b.redMask(), g = b.greenMask(), bl = b.blueMask();
        if (!b.hasMasks()) {
            if (bpp_ == 16) r = 0x7C00, g = 0x03E0, bl = 0x001F;
            else r = 0xFF0000, g = 0x00FF00, bl = 0x0000FF;
        }
        red_ = channelOf(r), green_ = channelOf(g), blue_ = channelOf(bl);
    }

    int bpp() const { return bpp_; }

    // An index beyond the end of a short palette decodes to black instead of reading past the
    // table. For direct colours each channel is widened to 8 bits and placed with red in the low
    // byte.
    std::uint32_t decode(std::uint32_t raw) const {
        if (isIndexed(bpp_)) return raw < palette_.size() ? quadToRgb(palette_[raw]) : 0;
        return expand((raw & red_.mask) >> red_.shift, red_.bits) |
               expand((raw & green_.mask) >> green_.shift, green_.bits) << 8 |
               expand((raw & blue_.mask) >> blue_.shift, blue_.bits) << 16;
    }

    // For indexed layouts the result is a palette index, taken from the matcher if one was given
    // and from a nearestIndex search otherwise. Direct colours are narrowed channel by channel;
    // bits outside the masks stay zero.
    std::uint32_t encode(std::uint32_t rgb) {
        if (isIndexed(bpp_)) return std::uint32_t(matcher_ ? matcher_->index(rgb) : nearestIndex(palette_, rgb));
        return compress(rgb & 0xFF, red_.bits) << red_.shift |
               compress(rgb >> 8 & 0xFF, green_.bits) << green_.shift |
               compress(rgb >> 16 & 0xFF, blue_.bits) << blue_.shift;
    }

    std::uint32_t get(const std::uint8_t* row, int x) const { return decode(getRaw(row, x, bpp_)); }

private:
    int bpp_;
    const std::vector<RGBQuad>& palette_;
    ColorMatcher* matcher_;
    Channel red_, green_, blue_;
};

// Tells whether raw values can be moved across unchanged. Indexed bitmaps need equal palettes,
// since the same index could otherwise mean another colour. Masks are compared as stored, so
// explicit masks equal to the defaults do not match a bitmap without masks; such a pair is
// converted pixel by pixel with the same colours.
bool sameLayout(const TBitmap& a, const TBitmap& b) {
    if (a.bitsPerPixel() != b.bitsPerPixel()) return false;
    if (isIndexed(a.bitsPerPixel())) return a.palette() == b.palette();
    return a.redMask() == b.redMask() && a.greenMask() == b.greenMask() && a.blueMask() == b.blueMask();
}

bool isPlainBgr(const TBitmap& b) { return (b.bitsPerPixel() == 24 || b.bitsPerPixel() == 32) && !b.hasMasks(); }

// Copies w pixels from (sx, sy) of src to (dx, dy) of dest, converting colours.
void copyPixels(TBitmap& dest, int dx, int dy, const TBitmap& src, int sx, int sy, int w, int h) {
    // The rectangle must already lie inside both bitmaps, as only the rows are checked, by
    // scanLine. Returning early for an empty area also keeps scanLine from throwing on a bitmap
    // without pixels.
    if (w <= 0 || h <= 0) return;
    const int bpp = dest.bitsPerPixel();
    if (sameLayout(dest, src)) {
        for (int j = 0; j < h; ++j) {
            const std::uint8_t* s = src.scanLine(sy + j);
            std::uint8_t* d = dest.scanLine(dy + j);
            // Pixels of whole bytes can be moved as a block. Smaller ones may start at different
            // bit positions in the two rows, so they go one at a time.
            if (bpp >= 8)
                std::memmove(d + std::ptrdiff_t(dx) * (bpp / 8), s + std::ptrdiff_t(sx) * (bpp / 8),
                             std::size_t(w) * std::size_t(bpp / 8));
            else
                for (int i = 0; i < w; ++i) putRaw(d, dx + i, bpp, getRaw(s, sx + i, bpp));
        }
        return;
    }
    if (isPlainBgr(src) && isPlainBgr(dest)) {
        // 24 and 32 bits without masks: blue, green, red bytes either way.
        const int sp = src.bitsPerPixel() / 8, dp = bpp / 8;
        for (int j = 0; j < h; ++j) {
            const std::uint8_t* s = src.scanLine(sy + j) + std::ptrdiff_t(sx) * sp;
            std::uint8_t* d = dest.scanLine(dy + j) + std::ptrdiff_t(dx) * dp;
            for (int i = 0; i < w; ++i, s += sp, d += dp) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                // A 24-bit source has no fourth byte to supply, so the destination's is cleared.
                if (dp == 4) d[3] = 0;
            }
        }
        return;
    }
    auto matcher = std::make_unique<ColorMatcher>(dest.palette());
    PixelCodec from(src), to(dest, matcher.get());
    if (isIndexed(from.bpp())) {
        // A colour table source: match each entry once.
        std::array<std::uint32_t, 256> lut{};
        // At most 256 entries are needed, since an indexed source has no more than 8 bits. Indices
        // past the source palette are filled in too, as black, so any raw value found in a row has
        // an entry.
        for (std::uint32_t i = 0; i < (1u << from.bpp()); ++i) lut[i] = to.encode(from.decode(i));
        for (int j = 0; j < h; ++j) {
            const std::uint8_t* s = src.scanLine(sy + j);
            std::uint8_t* d = dest.scanLine(dy + j);
            for (int i = 0; i < w; ++i) putRaw(d, dx + i, bpp, lut[getRaw(s, sx + i, from.bpp())]);
        }
        return;
    }
    for (int j = 0; j < h; ++j) {
        const std::uint8_t* s = src.scanLine(sy + j);
        std::uint8_t* d = dest.scanLine(dy + j);
        for (int i = 0; i < w; ++i) putRaw(d, dx + i, bpp, to.encode(from.get(s, sx + i)));
    }
}

// 16 bits without masks counts as Bits15, matching the default channels in PixelCodec. Depths with
// no named format, such as 2 bits, and 32 bits with masks come out as Custom.
PixelFormat formatOf(bool device, int bpp, bool masks, std::uint32_t greenMask) {
    if (device) return PixelFormat::Device;
    switch (bpp) {
        case 1: return PixelFormat::Bits1;
        case 4: return PixelFormat::Bits4;
        case 8: return PixelFormat::Bits8;
        case 16: return !masks ? PixelFormat::Bits15 : greenMask == 0x07E0 ? PixelFormat::Bits16 : PixelFormat::Custom;
        case 24: return PixelFormat::Bits24;
        case 32: return masks ? PixelFormat::Custom : PixelFormat::Bits32;
        default: return PixelFormat::Custom;
    }
}

// All masks zero means the default layout and is accepted at any depth. A single zero mask among
// others is allowed and leaves that channel empty.
void checkMasks(int bpp, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    if ((r | g | b) == 0) return;
    if (bpp != 16 && bpp != 32) throw std::invalid_argument("bit masks need 16 or 32 bits per pixel");
    // Kept in 64 bits because 1 << 32 would not fit the mask type.
    const std::uint64_t limit = std::uint64_t(1) << bpp;
    for (std::uint32_t m : {r, g, b}) {
        if (m == 0) continue;
        const std::uint32_t shifted = m >> std::countr_zero(m);
        // With the trailing zeros gone, an unbroken run of ones plus one shares no bit with
        // itself: 0x3F & 0x40 is 0, while 5 & 6 is 4, so a mask with a gap is refused. The second
        // test refuses masks reaching beyond the pixel.
        if ((shifted & (shifted + 1)) != 0 || m >= limit) throw std::invalid_argument("bad bit mask");
    }
    if ((r & g) || (r & b) || (g & b)) throw std::invalid_argument("overlapping bit masks");
}

}  // namespace

std::ptrdiff_t rowStride(int width, int bitsPerPixel) {
    // Rounds the row's bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, 32 bytes. The product is taken in 64 bits so that a large width cannot
    // overflow int.
    return std::ptrdiff_t((std::int64_t(width) * bitsPerPixel + 31) / 32 * 4);
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : r_(copyOf(other.r_)) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    // The copy is complete before the old raster is released, so a failure changes nothing, but
    // both blocks count towards the memory limit for a moment.
    if (this != &other) r_ = copyOf(other.r_);
    return *this;
}

// Moving a Raster takes the pixel pointer but leaves plain numbers such as width and height
// behind. Resetting the source keeps it from claiming a size it has no pixels for. canvas_ is not
// transferred, as it was made for the other object.
TBitmap::TBitmap(TBitmap&& other) noexcept : r_(std::move(other.r_)) { other.r_ = Raster{}; }

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    if (this != &other) {
        r_ = std::move(other.r_);
        other.r_ = Raster{};
    }
    return *this;
}

void TBitmap::swapPicture(TBitmap& other) noexcept { std::swap(r_, other.r_); }

TBitmap::Raster TBitmap::makeRaster(int width, int height, int bpp, bool device, bool zeroed) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    Raster r;
    r.width = width, r.height = height, r.bpp = bpp, r.device = device;
    r.stride = rowStride(width, bpp);
    // A bitmap without area keeps its depth and device flag but owns no memory, so pixels stays
    // null and callers must not touch rows.
    if (width == 0 || height == 0) return r;
    // Dividing the limit by the height, rather than multiplying first, rules out an overflowing
    // size before the product below is formed.
    if (std::size_t(r.stride) > memoryLimit() / std::size_t(height) || !rasterFits(std::size_t(r.stride), std::size_t(height)))
        outOfResources();
    const std::size_t bytes = std::size_t(r.stride) * std::size_t(height);
    // The bytes are reserved first and given back on failure. Checking before adding would let two
    // threads both pass the test and together exceed the limit.
    if (liveBytes.fetch_add(bytes) + bytes > memoryLimit()) {
        liveBytes.fetch_sub(bytes);
        outOfResources();
    }
    std::uint8_t* p = allocatePixels(bytes, zeroed);
    if (!p) {
        liveBytes.fetch_sub(bytes);
        outOfResources();
    }
    r.pixels = Pixels(p, FreeDeleter(bytes));
    if (!zeroed) {
        // The caller writes every pixel; the bits after the last pixel of a
        // row are nobody's, and are written to files: they start as zero.
        const std::size_t used = std::size_t((std::int64_t(width) * bpp) / 8);
        const std::size_t stride = std::size_t(r.stride);
        if (used < stride)
            for (int y = 0; y < height; ++y) std::memset(p + std::size_t(y) * stride + used, 0, stride - used);
    }
    return r;
}

// The deleter carries the size of its block, so the count drops by exactly what makeRaster added,
// whichever bitmap owns the block by then.
void TBitmap::FreeDeleter::operator()(std::uint8_t* p) const {
    freePixels(p, bytes);
    liveBytes.fetch_sub(bytes);
}

TBitmap::Raster TBitmap::copyOf(const Raster& from) {
    Raster r = makeRaster(from.width, from.height, from.bpp, from.device);
    // One copy covers all rows because equal width and depth give an equal stride. A raster
    // without area has no pixels to copy.
    if (r.pixels) std::memcpy(r.pixels.get(), from.pixels.get(), std::size_t(r.stride) * std::size_t(r.height));
    r.palette = from.palette;
    std::copy(std::begin(from.masks), std::end(from.masks), r.masks);
    r.transparent = from.transparent;
    r.os2 = from.os2;
    // Copies share the kept file bytes instead of duplicating them; they are const, so no owner
    // can alter them for another.
    r.kept = from.kept;
    return r;
}

PixelFormat TBitmap::pixelFormat() const {
    // An empty bitmap reports Device whatever depth is stored in r_.
    if (empty()) return PixelFormat::Device;
    return formatOf(r_.device, r_.bpp, hasMasks(), r_.masks[1]);
}

void TBitmap::setSize(int width, int height) {
    if (width == r_.width && height == r_.height) return;
    Raster r = makeRaster(width, height, r_.bpp, r_.device);
    r.palette = r_.palette;
    std::copy(std::begin(r_.masks), std::end(r_.masks), r.masks);
    r.transparent = r_.transparent;
    r.os2 = r_.os2;
    // With w and h both above zero, both rasters are known to own pixels; if either size is zero,
    // the loop below does not run and the null pointers stay unused. The kept file is not carried
    // over to the resized raster.
    const int w = std::min(width, r_.width), h = w > 0 ? std::min(height, r_.height) : 0;
    const std::size_t wholeBytes = std::size_t(w) * std::size_t(r_.bpp) / 8;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = r_.pixels.get() + y * r_.stride;
        std::uint8_t* d = r.pixels.get() + y * r.stride;
        std::memcpy(d, s, wholeBytes);
        // The last partial byte pixel by pixel, so that padding bits of the
        // old row never show up as pixels of the wider one.
        for (int x = int(wholeBytes * 8 / std::size_t(r_.bpp)); x < w; ++x) putRaw(d, x, r_.bpp, getRaw(s, x, r_.bpp));
    }
    r_ = std::move(r);
}

void TBitmap::assign(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette,
                     std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask) {
    assignLayout(width, height, bitsPerPixel, std::move(palette), redMask, greenMask, blueMask, true);
}

void TBitmap::assignUnfilled(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette,
                             std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask) {
    // The pixel memory is not cleared here, so the caller must write every pixel before the
    // picture is read.
    assignLayout(width, height, bitsPerPixel, std::move(palette), redMask, greenMask, blueMask, false);
}

void TBitmap::assignLayout(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette,
                           std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask, bool zeroed) {
    switch (bitsPerPixel) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
        default: throw std::invalid_argument("unsupported bits per pixel");
    }
    // Depth and masks are checked before anything is allocated or replaced, so a rejected layout
    // leaves the bitmap as it was.
    checkMasks(bitsPerPixel, redMask, greenMask, blueMask);
    Raster r = makeRaster(width, height, bitsPerPixel, false, zeroed);
    if (isIndexed(bitsPerPixel)) {
        if (palette.empty()) palette = defaultPalette(bitsPerPixel);
        // Entries that no index of this depth could reach are dropped, for example those past 16
        // at 4 bits. A shorter palette is kept as it is.
        if (palette.size() > (std::size_t(1) << bitsPerPixel)) palette.resize(std::size_t(1) << bitsPerPixel);
    }
    r.palette = std::move(palette);
    r.masks[0] = redMask, r.masks[1] = greenMask, r.masks[2] = blueMask;
    // Only the transparency setting outlives the old picture; its kept file goes with the old
    // raster.
    r.transparent = r_.transparent;
    r_ = std::move(r);
}

void TBitmap::assignDevice(int width, int height) {
    Raster r = makeRaster(width, height, 32, true);
    r.transparent = r_.transparent;
    r_ = std::move(r);
}

// The target must have this bitmap's width and height, since the whole picture is copied. r_ is
// replaced last, so it stays readable as the source and is untouched if the copy throws.
void TBitmap::convert(Raster target) {
    // Borrow the target into a bitmap so that the pixel copy sees its layout.
    TBitmap to;
    to.r_ = std::move(target);
    copyPixels(to, 0, 0, *this, 0, 0, r_.width, r_.height);
    to.r_.transparent = r_.transparent;
    r_ = std::move(to.r_);
}

void TBitmap::setPixelFormat(PixelFormat format) {
    if (format == PixelFormat::Custom) throw ole::Error("Invalid pixel format");
    // Compares with the stored layout rather than pixelFormat(), which would call any empty bitmap
    // Device and so hide a change of its depth.
    if (format == formatOf(r_.device, r_.bpp, hasMasks(), r_.masks[1])) return;
    struct Layout {
        int bpp;
        std::uint32_t masks[3];
    };
    // Bits15 keeps the masks zero, which stands for five bits per channel. Device and Bits32 share
    // one layout and differ only in the device flag.
    Layout l{32, {0, 0, 0}};
    switch (format) {
        case PixelFormat::Bits1: l.bpp = 1; break;
        case PixelFormat::Bits4: l.bpp = 4; break;
        case PixelFormat::Bits8: l.bpp = 8; break;
        case PixelFormat::Bits15: l.bpp = 16; break;
        case PixelFormat::Bits16: l = {16, {0xF800, 0x07E0, 0x001F}}; break;
        case PixelFormat::Bits24: l.bpp = 24; break;
        default: break;  // Device, Bits32
    }
    Raster target = makeRaster(r_.width, r_.height, l.bpp, format == PixelFormat::Device);
    if (isIndexed(l.bpp)) target.palette = defaultPalette(l.bpp);
    std::copy(std::begin(l.masks), std::end(l.masks), target.masks);
    convert(std::move(target));
}

void TBitmap::setMonochrome(bool mono, TColor background, TColor foreground) {
    if (mono == monochrome()) return;
    const std::uint32_t bg = std::uint32_t(colorToRGB(background)) & 0xFFFFFF;
    // Refers to the palette inside r_, so both branches below finish reading before they replace
    // r_.
    const PixelCodec from(*this);
    if (mono) {
        Raster r = makeRaster(r_.width, r_.height, 1, true);
        r.palette = blackWhitePalette();
        for (int y = 0; y < r_.height; ++y) {
            const std::uint8_t* s = r_.pixels.get() + y * r_.stride;
            std::uint8_t* d = r.pixels.get() + y * r.stride;
            // Pixels that match the background exactly become 1 and all others 0; nearness to a
            // colour plays no part.
            for (int x = 0; x < r_.width; ++x) putRaw(d, x, 1, from.get(s, x) == bg ? 1 : 0);
        }
        r.transparent = r_.transparent;
        r_ = std::move(r);
        return;
    }
    const std::uint32_t fg = std::uint32_t(colorToRGB(foreground)) & 0xFFFFFF;
    Raster r = makeRaster(r_.width, r_.height, 32, true);
    for (int y = 0; y < r_.height; ++y) {
        const std::uint8_t* s = r_.pixels.get() + y * r_.stride;
        std::uint8_t* d = r.pixels.get() + y * r.stride;
        for (int x = 0; x < r_.width; ++x) {
            std::uint32_t c = from.get(s, x);
            // One choice per pixel, so a replacement is not replaced again: with a white
            // foreground and a blue background, black turns white and stays white. Table colours
            // other than black and white pass through.
            c = c == 0 ? fg : c == 0xFFFFFF ? bg : c;
            // Swaps red and blue, because putRaw stores the low byte first and 32-bit rows begin
            // with blue. Red, 0x0000FF, becomes 0xFF0000 and is stored as the bytes 00 00 FF 00.
            putRaw(d, x, 32, (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
        }
    }
    r.transparent = r_.transparent;
    r_ = std::move(r);
}

std::uint8_t* TBitmap::scanLine(int y) {
    // The width test matters because a bitmap of width 0 can still have a height, yet owns no
    // rows.
    if (y < 0 || y >= r_.height || r_.width == 0) throw ole::Error("Scan line index out of range");
    changed();
    return r_.pixels.get() + y * r_.stride;
}

const std::uint8_t* TBitmap::scanLine(int y) const {
    if (y < 0 || y >= r_.height || r_.width == 0) throw ole::Error("Scan line index out of range");
    return r_.pixels.get() + y * r_.stride;
}

std::uint8_t* TBitmap::bits() {
    // The change is noted when the pointer is handed out, not when the caller writes through it.
    // The pointer is null for a bitmap without area.
    changed();
    return r_.pixels.get();
}

void TBitmap::setPalette(std::vector<RGBQuad> palette) {
    if (r_.device) return;  // device pixels do not go through a table
    if (isIndexed(r_.bpp) && palette.size() > (std::size_t(1) << r_.bpp)) palette.resize(std::size_t(1) << r_.bpp);
    r_.palette = std::move(palette);
    changed();
}

TColor TBitmap::pixel(int x, int y) const {
    // No pixel can yield -1, since decoded colours lie between 0 and 0xFFFFFF.
    if (x < 0 || y < 0 || x >= r_.width || y >= r_.height) return -1;
    return TColor(PixelCodec(*this).get(r_.pixels.get() + y * r_.stride, x));
}

void TBitmap::setPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= r_.width || y >= r_.height) return;
    const std::uint32_t rgb = std::uint32_t(colorToRGB(color)) & 0xFFFFFF;
    putRaw(scanLine(y), x, r_.bpp, PixelCodec(*this).encode(rgb));
}

void TBitmap::fillRect(int left, int top, int right, int bottom, TColor color) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, r_.width), bottom = std::min(bottom, r_.height);
    // An area wholly outside the bitmap ends here, before scanLine is asked for a row that may not
    // exist.
    if (left >= right || top >= bottom) return;
    // The colour is encoded once and the raw value reused, so an indexed bitmap searches its
    // palette once per call.
    const std::uint32_t raw = PixelCodec(*this).encode(std::uint32_t(colorToRGB(color)) & 0xFFFFFF);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = scanLine(y);
        if (r_.bpp == 8) std::memset(row + left, int(raw), std::size_t(right - left));
        else
            for (int x = left; x < right; ++x) putRaw(row, x, r_.bpp, raw);
    }
}

const std::vector<std::uint8_t>& TBitmap::keptFile() const {
    // Gives callers a lasting empty vector to refer to when no file is kept.
    static const std::vector<std::uint8_t> none;
    return r_.kept ? *r_.kept : none;
}

void TBitmap::keepFile(std::vector<std::uint8_t> bytes) {
    r_.kept = bytes.empty() ? nullptr : std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

TCanvas& TBitmap::canvas() {
    // Made on first use and owned by the bitmap, so the returned reference is good only while the
    // bitmap lives.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void blit(TBitmap& dest, int x, int y, const TBitmap& src, int srcX, int srcY, int w, int h) {
    // Copying within one bitmap reads from a snapshot; otherwise overlapping rows could be
    // overwritten before they were read.
    if (&dest == &src) {
        const TBitmap copy(src);
        blit(dest, x, y, copy, srcX, srcY, w, h);
        return;
    }
    // 64 bits keep the sums below from overflowing for extreme int arguments. A negative w or h
    // means everything from the source position to the source's edge.
    std::int64_t sx = srcX, sy = srcY, dx = x, dy = y;
    std::int64_t cw = w < 0 ? src.width() - sx : w, ch = h < 0 ? src.height() - sy : h;
    // Clip against the source, then the destination.
    if (sx < 0) cw += sx, dx -= sx, sx = 0;
    if (sy < 0) ch += sy, dy -= sy, sy = 0;
    // A cut at one side moves the other by the same amount: srcX = -3 with w = 10 leaves 7 pixels
    // going to x + 3, and x = -4 skips 4 source columns. Since this step only raises sx, the
    // source clipping done before it still holds.
    if (dx < 0) cw += dx, sx -= dx, dx = 0;
    if (dy < 0) ch += dy, sy -= dy, dy = 0;
    cw = std::min({cw, std::int64_t(src.width()) - sx, std::int64_t(dest.width()) - dx});
    ch = std::min({ch, std::int64_t(src.height()) - sy, std::int64_t(dest.height()) - dy});
    if (cw <= 0 || ch <= 0) return;
    // After clipping, all values lie within the two bitmaps, so they fit int and meet copyPixels'
    // demand for a rectangle inside both.
    copyPixels(dest, int(dx), int(dy), src, int(sx), int(sy), int(cw), int(ch));
}

}  // namespace gdi
