// Reaching the raster behind an IImage given to another object of the library.
#pragma once

#include "Pixmora.h"
#include "platform/gdi/TBitmap.h"

namespace gif {

// The raster of the Image, read through its hidden __Bitmap property called on
// the interface's method table. The reference is good for the current call
// only: the Image may change or go once the caller returns. A failure of the
// getter is raised again as the same error (its description and status), so
// the caller fails exactly as the Image did.
const gdi::TBitmap& imageRaster(IImage* image);

}  // namespace gif
