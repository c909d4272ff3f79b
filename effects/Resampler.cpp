#include "effects/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "effects/Contributors.h"
#include "effects/Parallel.h"
#include "effects/Pixels24.h"
#include "effects/ResampleKernels.h"
#include "platform/ole/Error.h"

namespace effects {

SimdLevel bestSimdLevel() {
    static const SimdLevel level = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? SimdLevel::Avx2
                                                                                : SimdLevel::Generic;
    }();
    return level;
}

namespace {

// Roughly the bytes read by a pass: what decides whether threads pay.
std::size_t passCost(const Contributors& taps, int lines) {
    return std::size_t(taps.index.size()) * 3 * std::size_t(std::max(lines, 0));
}

// Whether a pass over these taps hands every byte on unchanged, so that it
// can be skipped: destination i takes source i with a weight within a hair
// of 1 and its other taps weights within a hair of 0, so close that, with the
// rounding of every addition, no sum moves half a unit from the byte it
// copies. The interpolating filters at an unchanged size do that (their
// weights at whole distances are 0, or nearly so); the smoothing ones (bell,
// spline, Mitchell) blur even then and keep their pass.
bool keepsEveryByte(const Contributors& taps, int sourceSize) {
    if (taps.size() != sourceSize) return false;
    for (int i = 0; i < sourceSize; ++i) {
        long double off = 0;
        bool own = false;
        for (int k = taps.start[i]; k < taps.start[i + 1]; ++k) {
            const long double w = taps.weight[k];
            if (!own && taps.index[k] == i) {
                own = true;
                off += std::fabs(w - 1);
            } else {
                off += std::fabs(w);
            }
        }
        // The sums stay below 512, where one rounding moves them 2^-16 at most.
        if (!own || 255 * off + taps.count(i) * 0x1p-16L >= 0.25L) return false;
    }
    return true;
}

void copyRows(const Raster24& source, const Raster24& dest) {
    for (int y = 0; y < dest.height; ++y) std::memcpy(dest.row(y), source.row(y), dest.rowBytes());
}

void horizontalPass(const Raster24& source, const Raster24& into, const Contributors& across, bool vector) {
    // Blocks of eight rows keep the vector kernel's lanes full.
    parallelFor(source.height, passCost(across, source.height), [&](int begin, int end) {
        if (vector)
            kernels::horizontalAvx2(source, into, across, begin, end);
        else
            kernels::horizontalGeneric(source, into, across, begin, end);
    }, 8);
}

void verticalPass(const Raster24& from, const Raster24& dest, const Contributors& down, bool vector) {
    parallelFor(dest.height, passCost(down, dest.width), [&](int begin, int end) {
        if (vector)
            kernels::verticalAvx2(from, dest, down, begin, end);
        else
            kernels::verticalGeneric(from, dest, down, begin, end);
    });
}

// Destination rows per band: enough that the source rows two bands share
// (about the taps of one row) are an eighth of a band's at most, yet no more
// than gives every thread a part.
int bandRows(const Contributors& down, int sourceHeight, int destHeight) {
    const double taps = double(down.index.size()) / destHeight;
    const double perRow = double(sourceHeight) / destHeight;
    const double wanted = std::clamp(8 * taps / perRow, 64.0, double(destHeight));
    const int share = (destHeight + workerCount() - 1) / workerCount();
    const int rows = std::min(int(wanted), std::max(share, 64));
    return std::max(8, (rows + 7) / 8 * 8);
}

// Both passes band by band, with no work raster of the whole picture: a band
// of destination rows needs only the source rows its taps reach, which are
// resampled across into a small buffer of the thread's own (reused from band
// to band) and read down while they are still in the cache. Rows shared by
// two bands are resampled across twice, alike, so the bytes are those of the
// two whole passes.
void bandedPasses(const Raster24& source, const Raster24& dest, const Contributors& across,
                  const Contributors& down, bool vector) {
    const int bandSize = bandRows(down, source.height, dest.height);
    parallelFor(dest.height, passCost(across, source.height) + passCost(down, dest.width), [&](int begin, int end) {
        Pixels24 buffer;
        Contributors band;
        for (int b0 = begin; b0 < end; b0 += bandSize) {
            const int b1 = std::min(end, b0 + bandSize);
            int lo = source.height, hi = -1;
            for (int k = down.start[b0]; k < down.start[b1]; ++k)
                lo = std::min(lo, down.index[k]), hi = std::max(hi, down.index[k]);
            if (hi < lo) lo = hi = 0;  // rows without taps: sums of nothing
            const int rows = hi - lo + 1;
            if (buffer.height() < rows) buffer = Pixels24(dest.width, std::max(rows, buffer.height() * 5 / 4), false);
            const Raster24 in{source.row(lo), source.width, rows, source.stride};
            const Raster24 between{buffer.view().data, dest.width, rows, buffer.view().stride};
            if (vector)
                kernels::horizontalAvx2(in, between, across, 0, rows);
            else
                kernels::horizontalGeneric(in, between, across, 0, rows);
            // The band's taps, counted from its first row and its first source row.
            band.start.assign(std::size_t(b1 - b0) + 1, 0);
            band.index.clear();
            band.weight.clear();
            for (int i = b0; i < b1; ++i) {
                for (int k = down.start[i]; k < down.start[i + 1]; ++k) {
                    band.index.push_back(down.index[k] - lo);
                    band.weight.push_back(down.weight[k]);
                }
                band.start[std::size_t(i - b0) + 1] = std::int32_t(band.index.size());
            }
            const Raster24 out{dest.row(b0), dest.width, b1 - b0, dest.stride};
            if (vector)
                kernels::verticalAvx2(between, out, band, 0, b1 - b0);
            else
                kernels::verticalGeneric(between, out, band, 0, b1 - b0);
        }
    }, bandSize);
}

// The passes of a resampling. When both run they go through `work` (dest
// width × source height) if the caller gives one, else band by band.
void runPasses(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth, SimdLevel level,
               const Raster24* work) {
    if (source.width < 1 || source.height < 1) throw ole::Error("Source bitmap too small");
    if (dest.empty()) return;
    const bool vector = level == SimdLevel::Avx2 && bestSimdLevel() == SimdLevel::Avx2;
    const Contributors across = buildContributors(dest.width, source.width, filter, halfWidth);
    const Contributors down = buildContributors(dest.height, source.height, filter, halfWidth);
    // An axis that keeps its size with a filter that then copies needs no
    // pass: the other one reads the source, or writes the destination,
    // directly.
    const bool keepRows = keepsEveryByte(across, source.width), keepColumns = keepsEveryByte(down, source.height);
    if (keepRows && keepColumns) {
        copyRows(source, dest);
    } else if (keepColumns) {
        horizontalPass(source, dest, across, vector);
    } else if (keepRows) {
        verticalPass(source, dest, down, vector);
    } else if (work) {
        horizontalPass(source, *work, across, vector);
        verticalPass(*work, dest, down, vector);
    } else {
        bandedPasses(source, dest, across, down, vector);
    }
}

}  // namespace

void resample(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth,
              SimdLevel level) {
    runPasses(source, dest, filter, halfWidth, level, nullptr);
}

void resample(const Raster24& source, const Raster24& dest, const Raster24& work, ResampleFilter filter,
              float halfWidth, SimdLevel level) {
    if (source.width < 1 || source.height < 1) throw ole::Error("Source bitmap too small");
    if (dest.empty()) return;
    if (work.width != dest.width || work.height != source.height)
        throw std::invalid_argument("resample: work raster of the wrong size");
    runPasses(source, dest, filter, halfWidth, level, &work);
}

}  // namespace effects
