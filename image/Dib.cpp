#include "image/Dib.h"

#include "platform/ole/Error.h"

namespace image {

std::vector<std::uint8_t> dibRows(const gdi::TBitmap& raster) {
    // The row length is the distance between the first two rows.
    if (raster.height() < 2) throw ole::Error("Scan line index out of range");
    const std::ptrdiff_t rowLength = raster.scanLine(1) - raster.scanLine(0);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(rowLength) * raster.height());
    for (int y = 0; y < raster.height(); ++y) {
        const std::uint8_t* row = raster.scanLine(y);
        out.insert(out.end(), row, row + rowLength);
    }
    return out;
}

}  // namespace image
