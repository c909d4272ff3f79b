#include "platform/gdi/PixelSurface.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

// 00BBGGRR to the 00RRGGBB of a little-endian BGRX or BGR pixel.
std::uint32_t toDevice(TColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

bool hatchBit(const Paint& p, int x, int y) { return (p.hatch[y & 7] << (x & 7)) & 0x80; }

// The colour and operation one pixel gets; false when it is left alone.
bool pick(const Paint& p, int x, int y, TColor& color) {
    if (!p.hatch || hatchBit(p, x, y)) {
        color = p.color;
        return true;
    }
    color = p.background;
    return p.opaque;
}

}  // namespace

PixelSurface::PixelSurface(TBitmap& bitmap)
    : bitmap_(bitmap), width_(bitmap.width()), height_(bitmap.height()) {
    const bool plain = !bitmap.hasMasks() ||
                       (bitmap.redMask() == 0xFF0000 && bitmap.greenMask() == 0xFF00 && bitmap.blueMask() == 0xFF);
    if (bitmap.bitsPerPixel() == 32 && plain)
        layout_ = Layout::Bgrx32;
    else if (bitmap.bitsPerPixel() == 24)
        layout_ = Layout::Bgr24;
    else
        layout_ = Layout::Other;
}

void PixelSurface::span(std::int64_t y, std::int64_t x0, std::int64_t x1, const Paint& paint) {
    if (y < 0 || y >= height_ || paint.rop == Rop2::Nop) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, width_);
    if (x0 >= x1) return;
    switch (layout_) {
        case Layout::Bgrx32: span32(int(y), int(x0), int(x1), paint); break;
        case Layout::Bgr24: span24(int(y), int(x0), int(x1), paint); break;
        case Layout::Other: spanOther(int(y), int(x0), int(x1), paint); break;
    }
}

std::uint8_t* PixelSurface::row(int y) {
    // The first write fetches the rows (and counts as the bitmap's change).
    if (!rows_) rows_ = bitmap_.scanLine(0);
    return rows_ + std::ptrdiff_t(y) * bitmap_.stride();
}

void PixelSurface::span32(int y, int x0, int x1, const Paint& paint) {
    auto* row = reinterpret_cast<std::uint32_t*>(this->row(y));
    const std::uint32_t fg = toDevice(paint.color), bg = toDevice(paint.background);
    if (!paint.hatch && paint.rop == Rop2::CopyPen) {
        std::fill(row + x0, row + x1, fg);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        std::uint32_t p = fg;
        if (paint.hatch && !hatchBit(paint, x, y)) {
            if (!paint.opaque) continue;
            p = bg;
        }
        row[x] = applyRop2(paint.rop, p, row[x]) & 0xFFFFFF;
    }
}

void PixelSurface::span24(int y, int x0, int x1, const Paint& paint) {
    std::uint8_t* row = this->row(y);
    const std::uint32_t fg = toDevice(paint.color), bg = toDevice(paint.background);
    for (int x = x0; x < x1; ++x) {
        std::uint32_t p = fg;
        if (paint.hatch && !hatchBit(paint, x, y)) {
            if (!paint.opaque) continue;
            p = bg;
        }
        std::uint8_t* px = row + 3 * std::ptrdiff_t(x);
        const std::uint32_t d = px[0] | (px[1] << 8) | (std::uint32_t(px[2]) << 16);
        const std::uint32_t r = applyRop2(paint.rop, p, d);
        px[0] = std::uint8_t(r);
        px[1] = std::uint8_t(r >> 8);
        px[2] = std::uint8_t(r >> 16);
    }
}

namespace {

// Repeats the stored value of pixel x0 over x0 < x < x1 of a row of `bpp`
// bits a pixel (the first pixel of a byte in its high bits).
void repeatFirst(std::uint8_t* row, int x0, int x1, int bpp) {
    if (bpp >= 8) {
        const std::size_t n = std::size_t(bpp / 8);
        std::uint8_t* first = row + std::size_t(x0) * n;
        const std::size_t total = std::size_t(x1 - x0) * n;
        // Doubling copies: each round repeats all that is already filled.
        for (std::size_t done = n; done < total; done *= 2) std::memcpy(first + done, first, std::min(done, total - done));
        return;
    }
    const int perByte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    auto shiftOf = [&](int x) { return 8 - bpp * (x % perByte + 1); };
    const unsigned v = (row[x0 / perByte] >> shiftOf(x0)) & mask;
    auto put = [&](int x) {
        std::uint8_t& b = row[x / perByte];
        b = std::uint8_t((b & ~(mask << shiftOf(x))) | v << shiftOf(x));
    };
    int x = x0 + 1;
    for (; x < x1 && x % perByte != 0; ++x) put(x);
    if (x < x1) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) byte = byte << bpp | v;
        const int whole = (x1 - x) / perByte;
        std::memset(row + x / perByte, int(byte), std::size_t(whole));
        x += whole * perByte;
    }
    for (; x < x1; ++x) put(x);
}

}  // namespace

void PixelSurface::spanOther(int y, int x0, int x1, const Paint& paint) {
    // Colour tables and packed layouts: combine the colours, then let the
    // bitmap match the result to what it can hold.
    if (!paint.hatch && paint.rop == Rop2::CopyPen && x1 - x0 > 1) {
        // Every pixel of a solid copy takes the same stored value: match the
        // colour once and repeat what the first pixel holds.
        bitmap_.setPixel(x0, y, static_cast<TColor>(static_cast<std::uint32_t>(paint.color) & 0xFFFFFF));
        repeatFirst(bitmap_.scanLine(y), x0, x1, bitmap_.bitsPerPixel());
        return;
    }
    for (int x = x0; x < x1; ++x) {
        TColor c;
        if (!pick(paint, x, y, c)) continue;
        const TColor d = bitmap_.pixel(x, y);
        const auto r = applyRop2(paint.rop, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(d)) & 0xFFFFFF;
        bitmap_.setPixel(x, y, static_cast<TColor>(r));
    }
}

}  // namespace gdi
