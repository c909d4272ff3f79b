// The raw pixel rows of a raster, as GetDIB hands them out: every row with its
// full length in memory (the pixel bytes padded to a multiple of 4), top row
// first, without header or colour table.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace image {

// height × row-length bytes. The rows of a device bitmap (32-bit BGRX, or one
// bit for a monochrome one) are laid out as those of the device-independent
// bitmap of the same depth, so they are given as they are. Throws
// ole::Error("Scan line index out of range") for a raster of fewer than two rows.
std::vector<std::uint8_t> dibRows(const gdi::TBitmap& raster);

}  // namespace image
