// Images of the imaging library handed from one object to another inside the
// process as 32-bit handles (a pointer does not fit), checked on every use
// (platform/ole/HandleTable.h).
#pragma once

#include <cstdint>

#include "platform/imaging/GpBitmap.h"

namespace imaging {

std::int32_t registerImage(GpBitmap& image);
void unregisterImage(std::int32_t handle) noexcept;
// Throws ole::Error("Invalid image handle") for a handle not registered.
GpBitmap& imageFromHandle(std::int32_t handle);

}  // namespace imaging
