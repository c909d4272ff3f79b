// Reaching the raster behind an IImage given to the GDI object.
#pragma once

#include <string>

#include "Pixmora.h"
#include "platform/gdi/TBitmap.h"

namespace gdiplus {

// The raster of the Image, read through its hidden __Bitmap property called on
// the interface's method table; good for the current call only. A failing
// getter is raised again as the same error (description and status).
gdi::TBitmap& imageRaster(IImage* image);

// The description a failed call on another object left in the thread's error
// info (consumed), or its status in words when it left none.
std::string failureText(HRESULT hr);

}  // namespace gdiplus
