// The seven reconstruction filters of the resampler, in the order of the
// Resize method numbers 0 to 6. Each maps a distance in source pixels to a
// weight, in single precision.
#pragma once

namespace effects {

enum class ResampleFilter : int { Bell = 0, Spline, Triangle, Box, Hermite, Lanczos3, Mitchell };

constexpr int kResampleFilterCount = 7;

float filterWeight(ResampleFilter filter, float x);
// The distance at and beyond which the filter is 0.
float filterReach(ResampleFilter filter);

}  // namespace effects
