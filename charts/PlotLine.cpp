#include "charts/PlotLine.h"

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

// Half the side of the square: beyond any raster, and far enough inside the
// 32-bit range that a tick or a label offset next to it cannot overflow.
constexpr std::int64_t kReach = std::int64_t(1) << 30;

bool inSquare(PlotPoint p) { return std::max(std::llabs(p.x), std::llabs(p.y)) <= kReach; }

std::int32_t held(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, -kReach, kReach)); }

// The part of the segment a-b inside the square, as the parameters t0 <= t1
// along it (Liang-Barsky); false when the segment misses the square.
bool clip(PlotPoint a, PlotPoint b, long double& t0, long double& t1) {
    const long double dx = static_cast<long double>(b.x) - a.x, dy = static_cast<long double>(b.y) - a.y;
    const long double reach = kReach;
    const long double p[4] = {-dx, dx, -dy, dy};
    const long double q[4] = {a.x + reach, reach - a.x, a.y + reach, reach - a.y};
    t0 = 0;
    t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const long double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

gdi::Point along(PlotPoint a, PlotPoint b, long double t) {
    if (t == 0) return onSurface(a);
    if (t == 1) return onSurface(b);
    auto at = [t](std::int64_t from, std::int64_t to) {
        const long double v = from + t * (static_cast<long double>(to) - from);
        return held(static_cast<std::int64_t>(std::nearbyint(std::clamp<long double>(v, -kReach, kReach))));
    };
    return {at(a.x, b.x), at(a.y, b.y)};
}

}  // namespace

gdi::Point onSurface(PlotPoint p) { return {held(p.x), held(p.y)}; }

void plotLine(gdi::TCanvas& canvas, PlotPoint from, PlotPoint to) {
    if (inSquare(from) && inSquare(to)) {
        canvas.moveTo(held(from.x), held(from.y));
        canvas.lineTo(held(to.x), held(to.y));
        return;
    }
    long double t0, t1;
    if (clip(from, to, t0, t1)) {
        const gdi::Point start = along(from, to, t0), end = along(from, to, t1);
        canvas.moveTo(start.x, start.y);
        canvas.lineTo(end.x, end.y);
    }
    canvas.setPenPos(onSurface(to));
}

}  // namespace charts
