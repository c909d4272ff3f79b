// An image of the imaging library: straight (not premultiplied) ARGB pixels,
// rows top-down, with the pixel format it was made or decoded in. A bitmap
// whose creation the library refused is the empty image: 0 x 0, nothing to
// draw or save.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/GpStatus.h"

namespace imaging {

// The library's pixel format numbers.
enum PixelFormat : std::int32_t {
    PixelFormatUndefined = 0,
    PixelFormat1bppIndexed = 0x30101,
    PixelFormat4bppIndexed = 0x30402,
    PixelFormat8bppIndexed = 0x30803,
    PixelFormat24bppRGB = 0x21808,
    PixelFormat32bppRGB = 0x22009,
    PixelFormat32bppARGB = 0x26200A,
};

bool hasAlpha(PixelFormat format);

// Pixels are 0xAARRGGBB.
class GpBitmap {
public:
    GpBitmap() = default;  // the empty image
    // Throws std::bad_alloc when the pixels cannot be had; callers check the size first.
    GpBitmap(int width, int height, PixelFormat format, std::uint32_t fill = 0xFF000000);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat pixelFormat() const { return format_; }
    void setPixelFormat(PixelFormat format) { format_ = format; }

    std::uint32_t* row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const std::uint32_t* row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t argb) { row(y)[x] = argb; }

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormatUndefined;
    std::vector<std::uint32_t> pixels_;
};

// GdipCreateBitmapFromScan0 without a buffer: a bitmap of the given size, its
// pixels black (opaque black for formats without alpha, transparent black
// with). A size below 1 or beyond the decode limits (gdi::pictureFits) is InvalidParameter, and `out` becomes
// the empty image.
Status createBitmap(int width, int height, PixelFormat format, GpBitmap& out);

}  // namespace imaging
