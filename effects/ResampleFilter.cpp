/*
 * Computes the weight of a source pixel from its distance to the sample point, with one small
 * function per filter and a switch that picks it. Apart from the box, the filters are even: they
 * take the absolute distance first and work piecewise on it, giving 0 past their reach.
 */
#include "effects/ResampleFilter.h"

#include <cmath>

#include "effects/X87.h"

namespace effects {

// The filters keep single-precision arguments and results; each expression in
// between is evaluated in extended precision and rounded once at the end,
// except where a step rounds on purpose.
namespace {

using ext = long double;
constexpr ext kPi = 3.14159265358979323846264338327950288L;

// Open on one side, so of two pixels at exactly -0.5 and 0.5 only the second counts.
float box(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float triangle(float x) {
    const ext a = std::fabs(x);
    return a < 1 ? float(1 - a) : 0.0f;
}

float hermite(float x) {
    const ext a = std::fabs(x);
    // Falls smoothly from 1 to 0: at 0.5 it is (1 - 3) * 0.25 + 1 = 0.5.
    return a < 1 ? float((2 * a - 3) * a * a + 1) : 0.0f;
}

float bell(float x) {
    const ext a = std::fabs(x);
    if (a < 0.5L) return float(0.75L - a * a);
    if (a < 1.5L) {
        // The pieces meet at 0.5, where both 0.75 - 0.25 and 0.5 * 1 * 1 give 0.5.
        const ext t = a - 1.5L;
        return float(0.5L * t * t);
    }
    return 0.0f;
}

float spline(float x) {
    const ext a = std::fabs(x);
    if (a < 1) return float(0.5L * a * a * a - a * a + 2.0L / 3.0L);
    if (a < 2) {
        // At distance 1 both pieces give 1/6, so the curve has no jump there.
        const ext t = 2 - a;
        return float(t * t * t / 6);
    }
    return 0.0f;
}

float mitchell(float x) {
    const ext a = std::fabs(x);
    // The numerator is held in a single before the division by 6.
    if (a < 1) {
        const float numerator = float(7 * a * a * a - 12 * a * a + 16.0L / 3.0L);
        return float(numerator / 6.0L);
    }
    if (a < 2) {
        // Negative for part of this range. At distance 1 both numerators come to 1/3, a weight of
        // 1/18.
        const float numerator = float(-(7.0L / 3.0L) * a * a * a + 12 * a * a - 20 * a + 32.0L / 3.0L);
        return float(numerator / 6.0L);
    }
    return 0.0f;
}

float sinc(float v) {
    // The quotient below would be 0/0 here; 1 is its limit.
    if (v == 0) return 1.0f;
    // One of the deliberate roundings: sine and divisor both use the single-precision product.
    const float p = float(v * kPi);
    return float(x87::sin(p) / p);
}

float lanczos3(float x) {
    const float a = std::fabs(x);
    // The second, three times wider sinc is the window that fades the first out towards distance
    // 3.
    if (a < 3) return float(static_cast<ext>(sinc(a)) * sinc(float(a / 3.0L)));
    return 0.0f;
}

}  // namespace

float filterWeight(ResampleFilter filter, float x) {
    switch (filter) {
        case ResampleFilter::Bell: return bell(x);
        case ResampleFilter::Spline: return spline(x);
        case ResampleFilter::Triangle: return triangle(x);
        case ResampleFilter::Box: return box(x);
        case ResampleFilter::Hermite: return hermite(x);
        case ResampleFilter::Lanczos3: return lanczos3(x);
        case ResampleFilter::Mitchell: return mitchell(x);
    }
    return 0.0f;
}

float filterReach(ResampleFilter filter) {
    switch (filter) {
        case ResampleFilter::Bell: return 1.5f;
        case ResampleFilter::Spline: return 2.0f;
        case ResampleFilter::Triangle: return 1.0f;
        case ResampleFilter::Box: return 0.5f;
        case ResampleFilter::Hermite: return 1.0f;
        case ResampleFilter::Lanczos3: return 3.0f;
        case ResampleFilter::Mitchell: return 2.0f;
    }
    return 0.0f;
}

}  // namespace effects
