// Drawing contexts of the imaging library, on cairo: clearing an image, and
// drawing one image into another or onto a raster of the platform's GDI
// (the device context of an Image object) with bilinear scaling.
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"
#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

// GdipGraphicsClear: every pixel becomes argb, alpha included.
Status clearImage(GpBitmap& target, std::uint32_t argb);

// GdipDrawImageRect: source scaled into the rectangle (x, y, w, h); a negative
// width or height mirrors it about x or y. A zero width or height draws
// nothing. InvalidParameter when the source is the empty image; the source's
// alpha blends it over the target.
Status drawImageRect(GpBitmap& target, const GpBitmap& source, double x, double y, double w, double h);
Status drawImageRect(gdi::TBitmap& target, const GpBitmap& source, double x, double y, double w, double h);

}  // namespace imaging
