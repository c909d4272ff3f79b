/*
 * Plain C++ versions of the two resampling passes: the first filters along rows into the work
 * raster, the second down its columns into the destination. Each call writes only the rows of its
 * range, so separate ranges can run at once.
 */
#include "effects/ResampleKernels.h"

#include <vector>

namespace effects::kernels {

void horizontalGeneric(const Raster24& source, const Raster24& work, const Contributors& taps,
                       int rowBegin, int rowEnd) {
    const int width = work.width;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const std::uint8_t* in = source.row(y);
        std::uint8_t* out = work.row(y);
        for (int i = 0; i < width; ++i) {
            float b = 0, g = 0, r = 0;
            // The taps of column i are the entries from start[i] up to start[i + 1]; an empty
            // range leaves the sums 0 and the pixel black.
            for (int k = taps.start[i]; k < taps.start[i + 1]; ++k) {
                const std::uint8_t* p = in + 3 * std::ptrdiff_t(taps.index[k]);
                const float w = taps.weight[k];
                b = std::fma(w, float(p[0]), b);
                g = std::fma(w, float(p[1]), g);
                r = std::fma(w, float(p[2]), r);
            }
            // Clamped only after the last tap, because negative weights can carry a partial sum
            // outside 0 to 255.
            out[3 * i] = toByte(b);
            out[3 * i + 1] = toByte(g);
            out[3 * i + 2] = toByte(r);
        }
    }
}

void verticalGeneric(const Raster24& work, const Raster24& dest, const Contributors& taps,
                     int rowBegin, int rowEnd) {
    // Channels need no telling apart here, so a row is plain bytes; its padding stays untouched.
    const int bytes = dest.width * 3;
    // Row by row into one line of sums: each byte still adds its taps in
    // the list's order.
    std::vector<float> sums(std::size_t(std::max(bytes, 0)));
    for (int i = rowBegin; i < rowEnd; ++i) {
        // The line is reused for each destination row and must start from 0.
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int k = taps.start[i]; k < taps.start[i + 1]; ++k) {
            const std::uint8_t* in = work.row(taps.index[k]);
            const float w = taps.weight[k];
            for (int x = 0; x < bytes; ++x) sums[x] = std::fma(w, float(in[x]), sums[x]);
        }
        std::uint8_t* out = dest.row(i);
        for (int x = 0; x < bytes; ++x) out[x] = toByte(sums[x]);
    }
}

}  // namespace effects::kernels
