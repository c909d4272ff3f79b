// An owned block of 24-bit rows: the private copies, masks and work rasters of
// the effect routines. Rows are packed to 4 bytes like a bitmap's.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/Raster24.h"

namespace effects {

class Pixels24 {
public:
    Pixels24() = default;
    // Zeroed pixels (or left as they come, for a raster that is written
    // whole before it is read); throws ole::Error("Out of system resources")
    // when the memory cannot be had or the size does not fit in memory at all.
    Pixels24(int width, int height, bool zeroed = true);
    // A copy of the rows of a view.
    static Pixels24 copyOf(const Raster24& source);

    Raster24 view() const { return view_; }
    int width() const { return view_.width; }
    int height() const { return view_.height; }

private:
    // Pixel memory (platform/gdi/PixelMemory.h) of the size it was made with.
    struct Release {
        std::size_t bytes;  // value-initialised (0) by an empty pointer
        void operator()(std::uint8_t* p) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], Release> bytes_;
    Raster24 view_;
};

// Bytes a 24-bit row of `width` pixels takes, padded to 4.
std::ptrdiff_t stride24(int width);

// Memory for `count` bytes; throws ole::Error("Out of system resources") instead
// of std::bad_alloc so that a huge size fails with the system's own message.
std::unique_ptr<std::uint8_t[]> allocateBytes(std::size_t count, bool zeroed);

}  // namespace effects
