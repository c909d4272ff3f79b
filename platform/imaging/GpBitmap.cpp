/*
 * Tells which format carries alpha and makes blank bitmaps, reporting a refused size or failed
 * allocation as a status.
 */
#include "platform/imaging/GpBitmap.h"

#include <new>

#include "platform/gdi/DecodeLimits.h"

namespace imaging {

bool hasAlpha(PixelFormat format) { return format == PixelFormat32bppARGB; }

GpBitmap::GpBitmap(int width, int height, PixelFormat format, std::uint32_t fill)
    : width_(width), height_(height), format_(format), pixels_(std::size_t(width) * std::size_t(height), fill) {}

Status createBitmap(int width, int height, PixelFormat format, GpBitmap& out) {
    // Emptied first, so both failure returns leave the empty image, whatever out held before.
    out = GpBitmap();
    if (!gdi::pictureFits(width, height)) return InvalidParameter;
    try {
        out = GpBitmap(width, height, format, hasAlpha(format) ? 0 : 0xFF000000);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return Ok;
}

}  // namespace imaging
