/*
 * Allocates 24-bit rasters and plain byte blocks, turning every failure into the same ole::Error.
 * A raster pairs its owned memory with a view of it, and a copy is a fresh raster filled row by
 * row.
 */
#include "effects/Pixels24.h"

#include <cstring>
#include <new>

#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/PixelMemory.h"
#include "platform/ole/Error.h"

namespace effects {

namespace {

[[noreturn]] void outOfResources() { throw ole::Error("Out of system resources"); }

}  // namespace

std::ptrdiff_t stride24(int width) {
    // Rounds up to a multiple of 4: width 5 takes 15 bytes, which become 16.
    return (std::ptrdiff_t(width) * 3 + 3) & ~std::ptrdiff_t(3);
}

std::unique_ptr<std::uint8_t[]> allocateBytes(std::size_t count, bool zeroed) {
    if (count == 0) count = 1;
    std::uint8_t* p = zeroed ? new (std::nothrow) std::uint8_t[count]()
                             : new (std::nothrow) std::uint8_t[count];
    if (!p) outOfResources();
    return std::unique_ptr<std::uint8_t[]>(p);
}

Pixels24::Pixels24(int width, int height, bool zeroed) {
    // Checked before the casts below, which would turn a negative size into a huge one.
    if (width < 0 || height < 0) outOfResources();
    const std::ptrdiff_t stride = stride24(width);
    // A work raster is held to the same bound as any raster.
    if (height > 0 && !gdi::rasterFits(std::size_t(stride), std::size_t(height))) outOfResources();
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    std::uint8_t* p = gdi::allocatePixels(bytes, zeroed);
    if (!p) outOfResources();
    // The byte count travels with the pointer because freePixels needs it again on release.
    bytes_ = std::unique_ptr<std::uint8_t[], Release>(p, Release{bytes});
    view_ = Raster24{bytes_.get(), width, height, stride};
}

void Pixels24::Release::operator()(std::uint8_t* p) const noexcept { gdi::freePixels(p, bytes); }

Pixels24 Pixels24::copyOf(const Raster24& source) {
    // Not zeroed, as the pixels are overwritten at once; the padding bytes of each row are not
    // copied.
    Pixels24 copy(source.width, source.height, false);
    for (int y = 0; y < source.height; ++y)
        std::memcpy(copy.view_.row(y), source.row(y), source.rowBytes());
    return copy;
}

}  // namespace effects
