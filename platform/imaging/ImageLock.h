// GdipBitmapLockBits and GdipBitmapUnlockBits: a rectangle of an image lent
// out as a buffer of rows in the format the caller asks for, and written back
// when it is returned.
//
// Images of this library keep their pixels as ARGB whatever format they were
// made or decoded in (indexed, 24-bit, 32-bit with alpha, grey), so the buffer
// is converted from and to that. The 24-bit buffer carries no alpha: writing
// it back keeps each pixel's own alpha, so a translucent picture adjusted
// through a lock stays translucent.
#pragma once

#include <cstdint>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

enum ImageLockMode : unsigned {
    ImageLockModeRead = 1,
    ImageLockModeWrite = 2,
};

struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The library's bitmap-data record.
struct BitmapData {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Stride = 0;
    imaging::PixelFormat PixelFormat = PixelFormatUndefined;
    void* Scan0 = nullptr;
    std::uintptr_t Reserved = 0;
};

// Ok, and `data` describes the buffer: rows top first, Stride bytes apart (a
// multiple of 4). InvalidParameter for the empty image, a rectangle that does
// not lie wholly inside the image or is empty, no read or write flag, or a
// format other than PixelFormat24bppRGB; WrongState when the image is locked
// already; OutOfMemory when the buffer cannot be had. `data` is left as it
// was on failure.
Status lockBits(GpBitmap& image, const Rect& rect, unsigned flags, PixelFormat format, BitmapData& data);

// Writes the buffer back (when locked for writing) and frees it. WrongState
// when the image is not locked; InvalidParameter for the empty image.
Status unlockBits(GpBitmap& image, const BitmapData& data);

}  // namespace imaging
