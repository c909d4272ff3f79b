// How a raster travels in a 32-bit integer: every Image registers its raster
// here once, at creation, and hands the handle out through its hidden __Bitmap
// property; receivers look it up on every use (platform/ole/HandleTable.h).
// The raster object of an Image is never replaced while it lives, so the entry
// stays valid until the Image unregisters it in its destructor.
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"

namespace gdi {

std::int32_t registerBitmap(TBitmap& bitmap);
void unregisterBitmap(std::int32_t handle) noexcept;
// Throws ole::Error("Invalid bitmap handle") for a handle that names no live raster.
TBitmap& bitmapFromHandle(std::int32_t handle);

}  // namespace gdi
