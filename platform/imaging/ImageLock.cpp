/*
 * Copies a rectangle of ARGB pixels into a packed 24-bit buffer and back. lockBits checks the
 * request, fills the buffer and leaves it with the image as its lock; unlockBits finds it there,
 * writes it back if asked and drops it, so Scan0 holds good only until then.
 */
#include "platform/imaging/ImageLock.h"

#include <cstring>
#include <new>

namespace imaging {

namespace {

// Three bytes a pixel, rounded up to a multiple of 4: a width of 5 gives 15 + 3 = 18, masked to
// 16.
std::size_t strideOf(int width) { return (std::size_t(width) * 3 + 3) & ~std::size_t(3); }

void readRows(const GpBitmap& image, GpBitmap::Lock& lock, std::size_t stride) {
    for (int y = 0; y < lock.height; ++y) {
        const std::uint32_t* s = image.row(lock.y + y) + lock.x;
        std::uint8_t* d = lock.buffer.data() + std::size_t(y) * stride;
        for (int x = 0; x < lock.width; ++x, d += 3) {
            const std::uint32_t p = s[x];
            d[0] = std::uint8_t(p);
            d[1] = std::uint8_t(p >> 8);
            d[2] = std::uint8_t(p >> 16);
        }
    }
}

void writeRows(GpBitmap& image, const GpBitmap::Lock& lock, std::size_t stride) {
    for (int y = 0; y < lock.height; ++y) {
        std::uint32_t* d = image.row(lock.y + y) + lock.x;
        const std::uint8_t* s = lock.buffer.data() + std::size_t(y) * stride;
        for (int x = 0; x < lock.width; ++x, s += 3)
            d[x] = (d[x] & 0xFF000000u) | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
    }
}

}  // namespace

Status lockBits(GpBitmap& image, const Rect& rect, unsigned flags, PixelFormat format, BitmapData& data) {
    if (image.empty()) return InvalidParameter;
    if (image.lock()) return WrongState;
    // Summed in 64 bits, since X + Width near the int limit would overflow before the bounds test.
    const long long right = (long long)rect.X + rect.Width, bottom = (long long)rect.Y + rect.Height;
    if (rect.X < 0 || rect.Y < 0 || rect.Width <= 0 || rect.Height <= 0 || right > image.width() ||
        bottom > image.height())
        return InvalidParameter;
    if (!(flags & (ImageLockModeRead | ImageLockModeWrite)) || format != PixelFormat24bppRGB) return InvalidParameter;
    const std::size_t stride = strideOf(rect.Width);
    auto lock = std::make_unique<GpBitmap::Lock>();
    try {
        lock->buffer.resize(stride * std::size_t(rect.Height));
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    lock->x = rect.X, lock->y = rect.Y, lock->width = rect.Width, lock->height = rect.Height;
    lock->flags = flags;
    lock->format = format;
    // Without the read flag the buffer keeps the zeros from resize, so after a write-only lock the
    // pixels the caller left untouched turn black.
    if (flags & ImageLockModeRead) readRows(image, *lock, stride);
    data.Width = std::uint32_t(rect.Width);
    data.Height = std::uint32_t(rect.Height);
    data.Stride = std::int32_t(stride);
    data.PixelFormat = format;
    data.Scan0 = lock->buffer.data();
    data.Reserved = 0;
    image.setLock(std::move(lock));
    return Ok;
}

Status unlockBits(GpBitmap& image, const BitmapData&) {
    if (image.empty()) return InvalidParameter;
    const GpBitmap::Lock* lock = image.lock();
    if (!lock) return WrongState;
    // The caller's record is not consulted: rectangle and stride come from the lock, the stride by
    // the same formula that sized the buffer.
    if (lock->flags & ImageLockModeWrite) writeRows(image, *lock, strideOf(lock->width));
    image.setLock(nullptr);
    return Ok;
}

}  // namespace imaging
