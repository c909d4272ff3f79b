// How a raster travels in a 32-bit integer.
//
// An Image hands its raster to other objects of the library (an animation
// frame, a GDI drawing) through its hidden __Bitmap property, whose type is a
// 32-bit long. A 64-bit address does not fit, and a number a script made up
// must never become a pointer. So every Image registers its raster here once,
// at creation, and gets a handle: a positive number that is not given out
// again until two thousand million more handles have been made. The receiver looks the handle up on
// every use; a handle that is unknown (made up, or of an Image already gone)
// fails with a clear error instead of touching memory. The raster object of an
// Image is never replaced while it lives, so the entry stays valid until the
// Image unregisters it in its destructor. The table is shared by all threads
// and guarded by a lock.
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"

namespace gdi {

std::int32_t registerBitmap(TBitmap& bitmap);
void unregisterBitmap(std::int32_t handle) noexcept;
// Throws ole::Error("Invalid bitmap handle") for a handle that names no live raster.
TBitmap& bitmapFromHandle(std::int32_t handle);

}  // namespace gdi
