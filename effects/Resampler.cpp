#include "effects/Resampler.h"

#include <algorithm>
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

}  // namespace

void resample(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth,
              SimdLevel level) {
    if (source.width < 1 || source.height < 1) throw ole::Error("Source bitmap too small");
    if (dest.empty()) return;
    const Pixels24 work(dest.width, source.height, false);
    resample(source, dest, work.view(), filter, halfWidth, level);
}

void resample(const Raster24& source, const Raster24& dest, const Raster24& work, ResampleFilter filter,
              float halfWidth, SimdLevel level) {
    if (source.width < 1 || source.height < 1) throw ole::Error("Source bitmap too small");
    if (dest.empty()) return;
    if (work.width != dest.width || work.height != source.height)
        throw std::invalid_argument("resample: work raster of the wrong size");
    const bool vector = level == SimdLevel::Avx2 && bestSimdLevel() == SimdLevel::Avx2;
    {
        const Contributors across = buildContributors(dest.width, source.width, filter, halfWidth);
        // Blocks of eight rows keep the vector kernel's lanes full.
        parallelFor(source.height, passCost(across, source.height), [&](int begin, int end) {
            if (vector)
                kernels::horizontalAvx2(source, work, across, begin, end);
            else
                kernels::horizontalGeneric(source, work, across, begin, end);
        }, 8);
    }
    const Contributors down = buildContributors(dest.height, source.height, filter, halfWidth);
    parallelFor(dest.height, passCost(down, dest.width), [&](int begin, int end) {
        if (vector)
            kernels::verticalAvx2(work, dest, down, begin, end);
        else
            kernels::verticalGeneric(work, dest, down, begin, end);
    });
}

}  // namespace effects
