#include "effects/Contributors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/Parallel.h"
#include "platform/gdi/DecodeLimits.h"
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

namespace {

struct AxisSetup {
    Placement place;
    ResampleFilter filter;
    bool shrinking;
    float width;   // the window's half-width in source pixels
    float fscale;  // source pixels per filter unit
    long double span;
};

// Taps of destinations [begin, end) appended to index and weight, with the
// running count after each destination in `ends`.
void tapsOf(const AxisSetup& a, int sourceSize, int begin, int end, std::vector<std::int32_t>& index,
            std::vector<float>& weight, std::vector<std::size_t>& ends) {
    for (int i = begin; i < end; ++i) {
        const float centre = a.place.centred ? a.place.centre : float(ext(i) / a.place.scale);
        const ext left = std::max(std::floor(ext(centre) - a.width), std::floor(ext(centre) - a.span));
        const ext right = std::min(std::ceil(ext(centre) + a.width), std::ceil(ext(centre) + a.span));
        for (ext jj = left; jj <= right; jj += 1) {
            const auto j = std::int64_t(jj);
            float w;
            if (a.shrinking)
                w = float(filterWeight(a.filter, float((ext(centre) - j) / a.fscale)) / ext(a.fscale));
            else
                w = filterWeight(a.filter, float(ext(centre) - j));
            if (w == 0) continue;
            index.push_back(mirrorIndex(j, sourceSize));
            weight.push_back(w);
        }
        ends.push_back(index.size());
    }
}

}  // namespace

Contributors buildContributors(int destSize, int sourceSize, ResampleFilter filter, float halfWidth) {
    Contributors c;
    if (!gdi::rasterFits(4, std::size_t(std::max(destSize, 0)) + 1)) throw ole::Error("Out of system resources");
    c.start.assign(std::size_t(std::max(destSize, 0)) + 1, 0);
    if (destSize <= 0 || sourceSize <= 0) return c;

    AxisSetup a;
    a.place = placementOf(destSize, sourceSize);
    a.filter = filter;
    const float scale = a.place.scale;
    const float fw = halfWidth < 0 ? filterReach(filter) : halfWidth;
    a.shrinking = scale < 1;
    a.width = a.shrinking ? float(fw / ext(scale)) : fw;
    a.fscale = a.shrinking ? float(1.0L / scale) : 1.0f;
    // Beyond the filter's reach every weight is exactly 0 and would be
    // skipped; bounding the walk there keeps huge half-widths cheap. The
    // margin covers the rounding of the distance to single precision.
    a.span = ext(filterReach(filter)) * a.fscale * (1 + 1e-5L);

    // The filter is evaluated some twenty times per destination pixel in
    // extended precision: large axes are split over the cores.
    const int parts = destSize >= 256 ? std::min(workerCount(), 16) : 1;
    struct Part {
        std::vector<std::int32_t> index;
        std::vector<float> weight;
        std::vector<std::size_t> ends;
    };
    std::vector<Part> partial(static_cast<std::size_t>(parts));
    const std::size_t perDest = std::size_t(2 * std::min(ext(a.width), a.span) + 3);
    // The taps (an index and a weight each) are work memory of the raster
    // being made, held to the same bound before any of it is taken.
    if (!gdi::rasterFits(perDest * 8 + 4, std::size_t(destSize))) throw ole::Error("Out of system resources");
    parallelFor(parts, std::size_t(-1), [&](int begin, int end) {
        for (int p = begin; p < end; ++p) {
            const int from = int(std::int64_t(destSize) * p / parts), to = int(std::int64_t(destSize) * (p + 1) / parts);
            Part& part = partial[std::size_t(p)];
            part.index.reserve(std::size_t(to - from) * perDest);
            part.weight.reserve(std::size_t(to - from) * perDest);
            tapsOf(a, sourceSize, from, to, part.index, part.weight, part.ends);
        }
    });
    std::size_t total = 0;
    for (const Part& p : partial) total += p.index.size();
    if (total > std::size_t(INT32_MAX)) throw ole::Error("Out of system resources");
    c.index.reserve(total);
    c.weight.reserve(total);
    int i = 0;
    for (const Part& p : partial) {
        const std::size_t base = c.index.size();
        c.index.insert(c.index.end(), p.index.begin(), p.index.end());
        c.weight.insert(c.weight.end(), p.weight.begin(), p.weight.end());
        for (std::size_t e : p.ends) c.start[std::size_t(++i)] = std::int32_t(base + e);
    }
    return c;
}

}  // namespace effects
