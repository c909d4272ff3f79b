// The one set of limits that every raster allocation and every decoder asks
// before it allocates, so a hostile size ends in a clear error instead of a
// process killed for lack of memory.
//
// Linux overcommits memory: a calloc of 40 GB may well succeed and only fail
// page by page when the pixels are first touched, and then the OOM killer ends
// the whole process. So the limits are fixed from the machine once:
// - `memory`: how much pixel memory all rasters together may hold, and how
//   much one decoder's own work buffers may take (libjpeg's coefficients of a
//   progressive picture): half the physical memory, or half of any
//   address-space limit of the process;
// - `maxSide`, `maxPixels`: the largest picture the imaging library makes or
//   decodes: 2^20 pixels a side and 2^28 pixels (1 GiB of ARGB), which keeps
//   every byte count of stride times height inside 32 bits;
// - `rasterBytes`: the most pixel data one raster may hold, 2 GiB by default
//   (what a 32-bit process could ever address for one picture). The
//   environment variable PIXMORA_MAX_RASTER_BYTES, read once at the first
//   use, sets another figure in bytes (a plain decimal number; anything else
//   keeps the default). A raster's own memory and every work buffer made for
//   it (a resampler's, a converter's) is held to it before it is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gdi {

struct DecodeLimits {
    std::size_t memory;
    std::int64_t maxSide;
    std::int64_t maxPixels;
    std::size_t rasterBytes;
};

const DecodeLimits& decodeLimits() noexcept;

// Whether a picture of width x height is within the side and pixel limits
// (both sides at least 1), and its 32-bit pixels within `rasterBytes`.
bool pictureFits(long long width, long long height) noexcept;

// Whether one block of `bytes` of pixel or work memory is within
// `rasterBytes`.
bool rasterFits(std::uint64_t bytes) noexcept;

// Whether `count` blocks of `each` bytes together are within `rasterBytes`
// (without wrapping for any count).
bool rasterFits(std::uint64_t each, std::uint64_t count) noexcept;

}  // namespace gdi
