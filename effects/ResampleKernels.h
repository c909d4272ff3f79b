// The inner loops of the resampler's two passes, one set per instruction set.
// Every kernel sums in the list's order with one rounding to single precision
// per addition (a fused multiply-add), so all of them give identical bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/Contributors.h"
#include "effects/Raster24.h"

namespace effects::kernels {

// sum > 255 → 255, sum < 0 → 0, otherwise the nearest integer, halves to even.
inline std::uint8_t toByte(float sum) {
    if (sum > 255) return 255;
    if (sum < 0) return 0;
    return std::uint8_t(std::nearbyint(sum));
}

// Rows [rowBegin, rowEnd) of the source into the same rows of the work raster.
void horizontalGeneric(const Raster24& source, const Raster24& work, const Contributors& taps,
                       int rowBegin, int rowEnd);
void horizontalAvx2(const Raster24& source, const Raster24& work, const Contributors& taps,
                    int rowBegin, int rowEnd);
// Destination rows [rowBegin, rowEnd) from the work raster.
void verticalGeneric(const Raster24& work, const Raster24& dest, const Contributors& taps,
                     int rowBegin, int rowEnd);
void verticalAvx2(const Raster24& work, const Raster24& dest, const Contributors& taps,
                  int rowBegin, int rowEnd);

}  // namespace effects::kernels
