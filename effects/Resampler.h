// The two-pass resampler: rows first into a work raster as wide as the
// destination and as high as the source, then columns into the destination.
// Every destination byte is a single-precision sum of weighted source bytes,
// clamped to 0-255 and rounded half to even.
#pragma once

#include "effects/Raster24.h"
#include "effects/ResampleFilter.h"

namespace effects {

// Kernels of the passes; all give the same bytes.
enum class SimdLevel { Generic, Avx2 };
// The fastest kernel this processor runs.
SimdLevel bestSimdLevel();

// Resamples source into dest, whose size is the target size. halfWidth is the
// window around each sample in source pixels (see buildContributors for the
// cases of a one-pixel target and a negative half-width). Throws
// ole::Error("Source bitmap too small") for an empty source and
// ole::Error("Out of system resources") when work memory cannot be had.
// An empty destination is left as it is. A pass that would copy every byte
// (an axis keeping its size under an interpolating filter) is skipped; when
// both run they go band by band through small buffers instead of a work
// raster of the whole picture, with the same bytes.
void resample(const Raster24& source, const Raster24& dest, ResampleFilter filter, float halfWidth,
              SimdLevel level = bestSimdLevel());
// The same with a work raster of the caller's (dest width × source height),
// for callers that must have the memory before they change anything.
void resample(const Raster24& source, const Raster24& dest, const Raster24& work, ResampleFilter filter,
              float halfWidth, SimdLevel level = bestSimdLevel());

}  // namespace effects
