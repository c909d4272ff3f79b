/*
 * Rounds the raw interval up to a 1-2-5 step and lists its multiples inside the range; an unusable
 * range or size gives an empty result.
 */
#include "platform/chartkit/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace chartkit {

namespace {

constexpr int kMaxTicks = 200;

}  // namespace

AxisTicks axisTicks(double lo, double hi, double pixels, double spacing) {
    AxisTicks ticks;
    if (lo > hi) std::swap(lo, hi);
    const double span = hi - lo;
    if (!std::isfinite(span) || !(span > 0) || !(pixels > 0) || !(spacing > 0)) return ticks;
    const double most = std::clamp(std::floor(pixels / spacing), 1.0, double(kMaxTicks));
    // For 0..100 on 300 pixels with 40 per label: most = 7, raw = 14.3, norm = 1.43, step = 20.
    const double raw = span / most;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
    if (!std::isfinite(step) || !(step > 0)) return ticks;
    // The small nudge keeps a logarithm landing just under a whole number from adding a decimal.
    ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    // Values are counted in whole steps, so no rounding error piles up.
    const double first = std::ceil(lo / step - 1e-9);
    for (int i = 0; i <= kMaxTicks; ++i) {
        const double v = (first + i) * step;
        if (v > hi + step * 1e-9) break;
        ticks.values.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

}  // namespace chartkit
