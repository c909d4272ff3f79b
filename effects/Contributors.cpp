#include "effects/Contributors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ole/Error.h"

namespace effects {

namespace {

using ext = long double;

// Where destination pixels sit on the source: at i / scale, or all at one
// centre (a destination of one pixel).
struct Placement {
    float scale;
    bool centred;
    float centre;
};

Placement placementOf(int destSize, int sourceSize) {
    if (sourceSize == 1) return {float(ext(destSize) / sourceSize), false, 0};
    if (destSize == 1) return {float(1.0L / sourceSize), true, float((sourceSize - 1) / 2.0L)};
    return {float(ext(destSize - 1) / (sourceSize - 1)), false, 0};
}

}  // namespace

int mirrorIndex(std::int64_t j, int size) {
    if (j >= 0 && j < size) return int(j);
    // −j and 2·size − 1 − j are two reflections whose product is a shift by
    // 2·size − 1, so the result repeats with that period.
    const std::int64_t period = 2 * std::int64_t(size) - 1;
    std::int64_t m = j % period;
    if (m < 0) m += period;
    return int(m < size ? m : period - m);
}

Contributors buildContributors(int destSize, int sourceSize, ResampleFilter filter, float halfWidth) {
    Contributors c;
    c.start.assign(std::size_t(std::max(destSize, 0)) + 1, 0);
    if (destSize <= 0 || sourceSize <= 0) return c;

    const Placement place = placementOf(destSize, sourceSize);
    const float scale = place.scale;
    const float fw = halfWidth < 0 ? filterReach(filter) : halfWidth;
    const bool shrinking = scale < 1;
    const float width = shrinking ? float(fw / ext(scale)) : fw;
    const float fscale = shrinking ? float(1.0L / scale) : 1.0f;
    // Beyond the filter's reach every weight is exactly 0 and would be
    // skipped; bounding the walk there keeps huge half-widths cheap. The
    // margin covers the rounding of the distance to single precision.
    const ext span = ext(filterReach(filter)) * fscale * (1 + 1e-6L) + 2;

    const std::size_t estimate = std::size_t(destSize) * std::size_t(2 * std::min(ext(width), span) + 3);
    c.index.reserve(estimate);
    c.weight.reserve(estimate);
    for (int i = 0; i < destSize; ++i) {
        const float centre = place.centred ? place.centre : float(ext(i) / scale);
        const ext left = std::max(std::floor(ext(centre) - width), std::floor(ext(centre) - span));
        const ext right = std::min(std::ceil(ext(centre) + width), std::ceil(ext(centre) + span));
        for (ext jj = left; jj <= right; jj += 1) {
            const auto j = std::int64_t(jj);
            float w;
            if (shrinking)
                w = float(filterWeight(filter, float((ext(centre) - j) / fscale)) / ext(fscale));
            else
                w = filterWeight(filter, float(ext(centre) - j));
            if (w == 0) continue;
            c.index.push_back(mirrorIndex(j, sourceSize));
            c.weight.push_back(w);
        }
        if (c.index.size() > std::size_t(INT32_MAX)) throw ole::Error("Out of system resources");
        c.start[i + 1] = std::int32_t(c.index.size());
    }
    return c;
}

}  // namespace effects
