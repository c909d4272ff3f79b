// The weights of one axis of the resampler: for every destination column (or
// row) the source indices that contribute to it and their weights, in the
// order they are summed. Built once per axis and reused for every row (or
// column) of the pass.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/ResampleFilter.h"

namespace effects {

struct Contributors {
    // Taps of destination i are [start[i], start[i + 1]).
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> index;  // source index, always inside 0 to size − 1
    std::vector<float> weight;

    int count(int i) const { return start[i + 1] - start[i]; }
    int size() const { return int(start.size()) - 1; }
};

// The contributors of an axis resampled from `sourceSize` to `destSize`
// (both at least 1) with the filter cut at `halfWidth` source pixels (in
// destination pixels when shrinking). The end pixels of both sides are
// aligned: destination i sits at source i / scale with scale
// (dest − 1) / (source − 1). Indices beyond either edge are mirrored back.
//
// Where that leaves no answer the choices are:
// - a destination of 1 from a source of more: its one pixel sits at the
//   source's middle and the filter is stretched over the whole source, so
//   the box filter gives the plain average;
// - a negative half-width stands for the filter's own reach.
Contributors buildContributors(int destSize, int sourceSize, ResampleFilter filter, float halfWidth);

// The mirrored index of j for a source of `size` pixels: −j before the
// start, 2·size − 1 − j past the end, repeated until it lands inside.
int mirrorIndex(std::int64_t j, int size);

}  // namespace effects
