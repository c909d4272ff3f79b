/*
 * Turns lines and curves into the pixels they cover, collected in span sets. One-pixel lines step
 * along their longer axis and compute the other coordinate exactly in integers, while a running
 * phase carries the dash pattern from one line to the next. Wide strokes are the union of one
 * capsule per segment, each filled row by row in floating point. Bezier curves are split until
 * nearly straight and come back as whole-pixel points. In both kinds of line the work is cut down
 * to the surface first, so far-reaching coordinates do not cost extra steps.
 */
#include "platform/gdi/Lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gdi {

namespace {

using i128 = __int128;

// Division in C++ truncates towards zero, so a negative quotient with a remainder is lowered by
// one: -7 / 2 gives -3, and the floor is -4.
std::int64_t floorDiv(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<std::int64_t>(q);
}

// The minor coordinate after `i` of `n` major steps, rounded to the nearest
// pixel (halves go towards positive).
std::int64_t minorAt(std::int64_t start, std::int64_t delta, std::int64_t i, std::int64_t n) {
    // Lines on the surface fit in 64 bits; far-reaching ones need 128.
    constexpr std::int64_t kSmall = std::int64_t(1) << 30;
    // With i < n and both values below 2^30, the product 2 * i * delta stays below 2^61 in size
    // and cannot overflow.
    if (n < kSmall && delta < kSmall && delta > -kSmall) {
        // Adding n before dividing by 2n is adding one half before taking the floor. Halfway along
        // n = 2, a delta of 1 gives 4 / 4 = 1 and a delta of -1 gives 0 / 4 = 0, so both halves go
        // up.
        const std::int64_t num = 2 * i * delta + n, den = 2 * n;
        std::int64_t q = num / den;
        if (num % den != 0 && num < 0) --q;
        return start + q;
    }
    return start + floorDiv(i128(2) * i * delta + n, i128(2) * n);
}

// Steps i in [0, n) whose major coordinate start + i*dir lies in [0, limit).
void visibleSteps(std::int64_t start, int dir, std::int64_t n, std::int64_t limit, std::int64_t& lo,
                  std::int64_t& hi) {
    // Each bound solves 0 <= start + i*dir < limit for i. With limit 100, a start of -5 going up
    // begins at step 5, and a start of 120 going down begins at step 21, which is coordinate 99. A
    // line wholly outside gives lo >= hi, and the callers' loops do nothing.
    if (dir > 0) {
        lo = std::max<std::int64_t>(0, -start);
        hi = std::min<std::int64_t>(n, limit - start);
    } else {
        lo = std::max<std::int64_t>(0, start - limit + 1);
        hi = std::min<std::int64_t>(n, start + 1);
    }
}

// Slack for rounding, so that a pixel centre exactly on the edge still counts as inside.
constexpr double kEps = 1e-7;

// The columns of row y inside the capsule around segment a-b of radius r;
// false when the row misses it.
bool capsuleRow(PointD a, PointD b, double r, double y, double& lo, double& hi) {
    // An empty range to begin with: if no part of the capsule widens it, the final lo <= hi fails.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    auto disc = [&](PointD c) {
        const double dy = y - c.y;
        if (std::fabs(dy) > r + kEps) return;
        // A row may lie up to kEps beyond the radius, where the difference is slightly negative;
        // max keeps the root defined.
        const double h = std::sqrt(std::max(0.0, r * r - dy * dy));
        lo = std::min(lo, c.x - h);
        hi = std::max(hi, c.x + h);
    };
    disc(a);
    disc(b);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 > 1e-9) {  // shorter segments are covered by their end discs
        // Inside the slab: 0 <= (p-a).d <= |d|^2 and |(p-a) x d| <= r|d|, each
        // linear in x along the row.
        double s0 = -std::numeric_limits<double>::infinity(), s1 = -s0;
        // Narrows [s0, s1] to the x for which min <= k*x + c <= max.
        auto constrain = [&](double k, double c, double min, double max) {
            if (std::fabs(k) < 1e-12) {
                // With k near zero the condition is the same for the whole row, so failing it
                // rules the row out. On the first call s0 is still minus infinity and s1 becomes
                // the same; the range turns empty when the second call raises s0.
                if (c < min - kEps || c > max + kEps) s1 = s0 - 1;
                return;
            }
            double u = (min - c) / k, v = (max - c) / k;
            // Dividing by a negative k swaps the order of the bounds.
            if (u > v) std::swap(u, v);
            s0 = std::max(s0, u);
            s1 = std::min(s1, v);
        };
        const double ry = y - a.y;
        constrain(dx, -a.x * dx + ry * dy, 0, len2);
        const double rl = r * std::sqrt(len2);
        constrain(dy, -a.x * dy - ry * dx, -rl, rl);
        // A capsule is convex, so its cut with a row is one interval and the slab's range can be
        // merged with the discs' by minimum and maximum.
        if (s0 <= s1) {
            lo = std::min(lo, s0);
            hi = std::max(hi, s1);
        }
    }
    return lo <= hi;
}

void capsule(PointD a, PointD b, double r, SpanSet& out) {
    if (std::max(a.x, b.x) + r < -1 || std::min(a.x, b.x) - r > out.width() + 1) return;
    const double top = std::max(std::ceil(std::min(a.y, b.y) - r - kEps), 0.0);
    const double bottom = std::min(std::floor(std::max(a.y, b.y) + r + kEps), double(out.height()) - 1);
    for (double y = top; y <= bottom; ++y) {
        double lo, hi;
        if (!capsuleRow(a, b, r, y, lo, hi)) continue;
        // Clamped to one column beyond either side while still double, since converting a value
        // outside the 64-bit range is undefined. x1 is the last column covered, hence the + 1
        // below.
        const double x0 = std::max(std::ceil(lo - kEps), -1.0);
        const double x1 = std::min(std::floor(hi + kEps), double(out.width()));
        if (x0 <= x1) out.add(std::int64_t(y), std::int64_t(x0), std::int64_t(x1) + 1);
    }
}

struct Cubic {
    PointD p0, p1, p2, p3;
};

double distanceToChord(PointD p, PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // The ends coincide, as in a curve that returns to its start, and give no direction; the
    // distance to that point is used instead.
    if (len < 1e-12) return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

void flattenCubic(const Cubic& c, int depth, std::vector<PointD>& out) {
    // Flat means both control points lie within a quarter pixel of the line through the ends. The
    // depth limit bounds a curve to 2^16 pieces.
    const bool flat = std::max(distanceToChord(c.p1, c.p0, c.p3), distanceToChord(c.p2, c.p0, c.p3)) <= 0.25;
    if (flat || depth >= 16) {
        // Only the end is stored, because the start is the previous piece's end or a point the
        // caller already has.
        out.push_back(c.p3);
        return;
    }
    auto mid = [](PointD a, PointD b) { return PointD{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // De Casteljau's split at the middle: m lies on the curve and is shared by both halves. The
    // first half is done first, which keeps the points in order.
    const PointD a = mid(c.p0, c.p1), b = mid(c.p1, c.p2), d = mid(c.p2, c.p3);
    const PointD ab = mid(a, b), bd = mid(b, d), m = mid(ab, bd);
    flattenCubic({c.p0, a, ab, m}, depth + 1, out);
    flattenCubic({m, bd, d, c.p3}, depth + 1, out);
}

}  // namespace

// The lengths must not add up to zero, as pos is reduced modulo their sum. With {3, 1}, position 7
// becomes 3, passes the dash of 3 and lands in the gap.
bool dashOn(DashPattern dashes, std::int64_t pos) {
    if (dashes.empty()) return true;
    std::int64_t period = 0;
    for (int d : dashes) period += d;
    pos %= period;
    // The remainder takes the sign of pos, so -1 in a period of 4 has to become 3.
    if (pos < 0) pos += period;
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        if (pos < dashes[i]) return i % 2 == 0;
        pos -= dashes[i];
    }
    return true;
}

// From (0,0) to (4,2) there are 4 steps along x, and minorAt gives the rows 0, 1, 1, 2; (4,2)
// itself is left to the next line.
void cosmeticLine(Point64 a, Point64 b, DashPattern dashes, std::int64_t& phase, Outline& out) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const std::int64_t n = std::max(adx, ady);
    // Also keeps minorAt from dividing by zero.
    if (n == 0) return;
    const bool xMajor = adx >= ady;
    // Only the steps whose major coordinate is on the surface are visited, so
    // a line of any length costs at most one surface width or height.
    std::int64_t lo, hi;
    if (xMajor)
        visibleSteps(a.x, dx > 0 ? 1 : -1, n, out.on.width(), lo, hi);
    else
        visibleSteps(a.y, dy > 0 ? 1 : -1, n, out.on.height(), lo, hi);
    if (dashes.empty() && (dx == 0 || dy == 0)) {
        // Straight across or straight down: no minor steps to work out.
        const std::int64_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
        for (std::int64_t i = lo; i < hi; ++i) out.on.addPixel(a.x + sx * i, a.y + sy * i);
        phase += n;
        return;
    }
    for (std::int64_t i = lo; i < hi; ++i) {
        std::int64_t x, y;
        if (xMajor) {
            x = a.x + (dx > 0 ? i : -i);
            y = minorAt(a.y, dy, i, n);
        } else {
            y = a.y + (dy > 0 ? i : -i);
            x = minorAt(a.x, dx, i, n);
        }
        (dashes.empty() || dashOn(dashes, phase + i) ? out.on : out.off).addPixel(x, y);
    }
    // The whole length counts, including steps off the surface, so the next line's dashes do not
    // depend on where this one was clipped.
    phase += n;
}

void wideStroke(std::span<const PointD> path, bool closed, int width, SpanSet& out) {
    if (path.empty() || width <= 0) return;
    const double r = width / 2.0;
    // Width 2 along row 10 is centred on 9.5 and covers rows 9 and 10; width 3 stays centred on 10
    // and covers 9 to 11.
    const double shift = width % 2 == 0 ? -0.5 : 0.0;
    auto at = [&](std::size_t i) { return PointD{path[i].x + shift, path[i].y + shift}; };
    if (path.size() == 1) {
        capsule(at(0), at(0), r, out);
        return;
    }
    for (std::size_t i = 0; i + 1 < path.size(); ++i) capsule(at(i), at(i + 1), r, out);
    // With two points the closing segment would only retrace the first.
    if (closed && path.size() > 2) capsule(at(path.size() - 1), at(0), r, out);
}

std::vector<Point64> flattenBeziers(std::span<const Point64> points) {
    std::vector<Point64> out;
    if (points.empty()) return out;
    out.push_back(points[0]);
    std::vector<PointD> curve;
    auto d = [](Point64 p) { return PointD{double(p.x), double(p.y)}; };
    // Each curve starts at the end of the one before, so 7 points make two curves. Points left
    // over after the last full curve are ignored.
    for (std::size_t i = 0; i + 3 < points.size(); i += 3) {
        curve.clear();
        flattenCubic({d(points[i]), d(points[i + 1]), d(points[i + 2]), d(points[i + 3])}, 0, curve);
        curve.back() = d(points[i + 3]);  // end exactly on the given point
        for (const PointD& p : curve) {
            const Point64 q{std::llround(p.x), std::llround(p.y)};
            // Neighbouring points often round to the same pixel; a repeat is dropped, also where
            // one curve meets the next.
            if (q.x != out.back().x || q.y != out.back().y) out.push_back(q);
        }
    }
    return out;
}

}  // namespace gdi
