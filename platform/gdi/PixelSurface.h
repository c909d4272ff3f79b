// Where the rasteriser's pixels land: runs of one row painted into a bitmap
// with a colour, a raster operation and an optional 8×8 hatch. 32-bit and
// 24-bit rows are written directly; every other layout goes through the
// bitmap's own colour matching one pixel at a time.
#pragma once

#include <cstdint>

#include "platform/gdi/Rop2.h"
#include "platform/gdi/TBitmap.h"

namespace gdi {

// How painted pixels get their colour. Colours are resolved 00BBGGRR values.
struct Paint {
    TColor color = 0;
    Rop2 rop = Rop2::CopyPen;
    // 8 rows of 8 bits, bit 0x80 for column 0; the pattern is anchored at the
    // bitmap's origin. Set bits take `color`; clear bits take `background`
    // when `opaque`, otherwise they are left alone. nullptr: solid.
    const std::uint8_t* hatch = nullptr;
    bool opaque = false;
    TColor background = 0;
};

class PixelSurface {
public:
    explicit PixelSurface(TBitmap& bitmap);

    int width() const { return width_; }
    int height() const { return height_; }

    // Paints the pixels x0 <= x < x1 of row y; whatever lies outside the
    // bitmap is skipped.
    void span(std::int64_t y, std::int64_t x0, std::int64_t x1, const Paint& paint);
    void pixel(std::int64_t x, std::int64_t y, const Paint& paint) { span(y, x, x + 1, paint); }

private:
    enum class Layout { Bgrx32, Bgr24, Other };

    std::uint8_t* row(int y);
    void span32(int y, int x0, int x1, const Paint& paint);
    void span24(int y, int x0, int x1, const Paint& paint);
    void spanOther(int y, int x0, int x1, const Paint& paint);

    TBitmap& bitmap_;
    int width_, height_;
    Layout layout_;
    std::uint8_t* rows_ = nullptr;
};

}  // namespace gdi
