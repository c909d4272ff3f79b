// A view of 24-bit pixel rows (blue, green, red; row 0 at the top) that the
// effect routines work on. It does not own the memory: a TBitmap set to 24 bits
// per pixel, or a Pixels24 buffer, lends its rows for the length of one call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace effects {

struct Raster24 {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // bytes from one row to the next

    std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
    std::uint8_t* at(int x, int y) const { return row(y) + std::ptrdiff_t(x) * 3; }
    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t rowBytes() const { return std::size_t(width) * 3; }
};

}  // namespace effects
