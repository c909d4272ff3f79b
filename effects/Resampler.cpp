#include "effects/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

// The passes of a resampling; `work` (dest width × source height) is asked
// for only when both passes run.
void runPasses(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth, SimdLevel level,
               const std::function<Raster24()>& work) {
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
    } else {
        const Raster24 between = work();
        horizontalPass(source, between, across, vector);
        verticalPass(between, dest, down, vector);
    }
}

}  // namespace

void resample(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth,
              SimdLevel level) {
    Pixels24 work;
    runPasses(source, dest, filter, halfWidth, level, [&] {
        work = Pixels24(dest.width, source.height, false);
        return work.view();
    });
}

void resample(const Raster24& source, const Raster24& dest, const Raster24& work, ResampleFilter filter,
              float halfWidth, SimdLevel level) {
    if (source.width < 1 || source.height < 1) throw ole::Error("Source bitmap too small");
    if (dest.empty()) return;
    if (work.width != dest.width || work.height != source.height)
        throw std::invalid_argument("resample: work raster of the wrong size");
    runPasses(source, dest, filter, halfWidth, level, [&] { return work; });
}

}  // namespace effects
