// Reaching the raster behind an IImage given to another object of the library
// (an animation frame, a chart's picture, a GDI drawing): its __Bitmap handle,
// read through the interface's method table, looked up in the handle table.
// The reference is good for the current call only: the Image may change or go
// once the caller returns. A failing getter fails the caller the same way.
#pragma once

#include <cstdint>

#include "Pixmora.h"
#include "platform/gdi/BitmapHandles.h"
#include "platform/ole/CallFailure.h"

namespace server {

inline gdi::TBitmap& rasterOf(IImage* image) {
    if (!image) throw ole::Error("No Image object given");
    SetErrorInfo(0, nullptr);  // a stale record is never taken for the getter's
    std::int32_t handle = 0;
    ole::passOnFailure(image->get___Bitmap(&handle), "Image");
    return gdi::bitmapFromHandle(handle);
}

}  // namespace server
