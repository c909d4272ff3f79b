#include "platform/gdi/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "platform/gdi/Polygons.h"

namespace gdi {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

bool isWide(const Stroke& pen) { return pen.width > 1; }

struct Corners {
    std::int64_t l, t, r, b;  // l <= r, t <= b; r and b excluded
};

Corners normalize(CallBox box) {
    return {std::min(box.x1, box.x2), std::min(box.y1, box.y2), std::max(box.x1, box.x2),
            std::max(box.y1, box.y2)};
}

// The pixel box a figure's outline runs through: the drawing interface
// leaves out the right column and bottom row, and without an outline the
// figure shrinks by one more pixel, as it does there.
PixelBox outlinedBox(const Corners& c) { return {c.l, c.t, c.r - 1, c.b - 1}; }
PixelBox unlinedBox(const Corners& c) { return {c.l, c.t, c.r - 2, c.b - 2}; }

// The path of a wide inside-frame pen runs far enough inside the box for
// the pen's outer edge to meet the box.
PixelBox insetBox(PixelBox box, int width) {
    PixelBox in{box.x0 + width / 2, box.y0 + width / 2, box.x1 - (width - 1) / 2, box.y1 - (width - 1) / 2};
    if (in.x0 > in.x1) in.x0 = in.x1 = (box.x0 + box.x1) / 2;
    if (in.y0 > in.y1) in.y0 = in.y1 = (box.y0 + box.y1) / 2;
    return in;
}

PixelBox strokeBox(const Corners& c, const Stroke* pen) {
    if (!pen) return unlinedBox(c);
    const PixelBox box = outlinedBox(c);
    return isWide(*pen) && pen->insideFrame ? insetBox(box, pen->width) : box;
}

// Angle of a point seen from the centre, counter-clockwise on the screen.
double screenAngle(PointD c, double x, double y) { return std::atan2(-(y - c.y), x - c.x); }

double turn(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Segments for a full turn of an ellipse of this radius: the chord's
// distance from the curve stays near a tenth of a pixel.
int fullTurnSegments(double radius) {
    const double n = std::ceil(kTwoPi * std::sqrt(std::max(radius, 1.0) / 0.8));
    return int(std::clamp(n, 16.0, 65536.0));
}

// Points of the ellipse through the box's pixel centres from the geometric
// angle `from`, turning counter-clockwise by `sweep`.
std::vector<PointD> ellipseArc(const PixelBox& box, double from, double sweep) {
    const PointD c = box.centre();
    const double a = (box.x1 - box.x0) / 2.0, b = (box.y1 - box.y0) / 2.0;
    auto param = [&](double angle) { return std::atan2(a * std::sin(angle), b * std::cos(angle)); };
    const double t0 = param(from);
    double dt = sweep >= kTwoPi ? kTwoPi : turn(param(from + sweep) - t0);
    if (dt == 0) dt = kTwoPi;
    const int n = std::max(1, int(std::ceil(dt / kTwoPi * fullTurnSegments(std::max(a, b)))));
    std::vector<PointD> points;
    points.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + dt * i / n;
        points.push_back({c.x + a * std::cos(t), c.y - b * std::sin(t)});
    }
    return points;
}

// Where the ray from the centre at `angle` meets the ellipse through the
// box's pixel centres, to the nearest pixel.
Point64 onEllipse(const PixelBox& box, double angle) {
    const PointD c = box.centre();
    const double a = (box.x1 - box.x0) / 2.0, b = (box.y1 - box.y0) / 2.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    double k = 0;
    if (a > 0 && b > 0) k = 1 / std::sqrt((cs / a) * (cs / a) + (sn / b) * (sn / b));
    else if (a > 0) k = std::fabs(cs) > 1e-12 ? a / std::fabs(cs) : 0;  // flat: only the axis
    else if (b > 0) k = std::fabs(sn) > 1e-12 ? b / std::fabs(sn) : 0;
    const double x = std::clamp(c.x + k * cs, double(box.x0), double(box.x1));
    const double y = std::clamp(c.y - k * sn, double(box.y0), double(box.y1));
    return {std::llround(x), std::llround(y)};
}

std::vector<PointD> roundRectPath(const PixelBox& box, std::int64_t cw, std::int64_t ch) {
    const double rx = (std::min(cw, box.x1 - box.x0 + 1) - 1) / 2.0;
    const double ry = (std::min(ch, box.y1 - box.y0 + 1) - 1) / 2.0;
    if (rx <= 0 || ry <= 0)
        return {{double(box.x0), double(box.y0)}, {double(box.x1), double(box.y0)},
                {double(box.x1), double(box.y1)}, {double(box.x0), double(box.y1)}};
    const double cx[4] = {box.x1 - rx, box.x0 + rx, box.x0 + rx, box.x1 - rx};
    const double cy[4] = {box.y0 + ry, box.y0 + ry, box.y1 - ry, box.y1 - ry};
    const int n = std::max(2, fullTurnSegments(std::max(rx, ry)) / 4);
    std::vector<PointD> path;
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i <= n; ++i) {
            const double t = (q + double(i) / n) * (kTwoPi / 4);
            path.push_back({cx[q] + rx * std::cos(t), cy[q] - ry * std::sin(t)});
        }
    return path;
}

// Hands the edge pixels that lie in the angular range to the outline; with a
// dash pattern they are taken in order around the centre.
void edgeToOutline(const SpanSet& edge, PointD c, double from, double sweep, const Stroke& pen,
                   std::int64_t& phase, Outline& out) {
    struct Px {
        double along;
        int x, y;
    };
    std::vector<Px> pixels;
    const bool full = sweep >= kTwoPi;
    for (const Span& s : edge.spans())
        for (int x = s.x0; x < s.x1; ++x) {
            const double along = turn(screenAngle(c, x, s.y) - from);
            if (full || along <= sweep + 1e-9) {
                if (pen.dashes.empty())
                    out.on.addPixel(x, s.y);
                else
                    pixels.push_back({along, x, s.y});
            }
        }
    if (pen.dashes.empty()) return;
    std::stable_sort(pixels.begin(), pixels.end(), [](const Px& a, const Px& b) { return a.along < b.along; });
    for (const Px& p : pixels) (dashOn(pen.dashes, phase++) ? out.on : out.off).addPixel(p.x, p.y);
}

// A one-pixel line that keeps both of its ends.
void closedLine(Point64 a, Point64 b, const Stroke& pen, std::int64_t& phase, Outline& out) {
    cosmeticLine(a, b, pen.dashes, phase, out);
    (dashOn(pen.dashes, phase) ? out.on : out.off).addPixel(b.x, b.y);
}

std::vector<PointD> toPath(std::span<const Point64> points) {
    std::vector<PointD> path;
    path.reserve(points.size());
    for (const Point64& p : points) path.push_back({double(p.x), double(p.y)});
    return path;
}

// Pixels x of a row with a*x + b >= 0 (a little tolerance for points on the line).
struct Range {
    double lo, hi;
};

Range solveLinear(double a, double b) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (std::fabs(a) < 1e-12) return b >= -1e-9 ? Range{-inf, inf} : Range{inf, -inf};
    const double t = -b / a;
    return a > 0 ? Range{t - 1e-9, inf} : Range{-inf, t + 1e-9};
}

// Keeps, in every row, the pixels inside the ranges the row is given.
SpanSet keepRanges(const SpanSet& in, const std::function<int(int y, Range out[2])>& rangesOf) {
    SpanSet out(in.width(), in.height());
    Range ranges[2];
    int lastRow = -1, count = 0;
    for (const Span& s : in.spans()) {
        if (s.y != lastRow) {
            count = rangesOf(s.y, ranges);
            lastRow = s.y;
        }
        for (int i = 0; i < count; ++i) {
            const double lo = std::max(std::ceil(ranges[i].lo), double(s.x0));
            const double hi = std::min(std::floor(ranges[i].hi) + 1, double(s.x1));
            if (lo < hi) out.add(s.y, std::int64_t(lo), std::int64_t(hi));
        }
    }
    return out;
}

// The pixels of `in` whose centres lie in the wedge from the ray at `from`
// counter-clockwise by `sweep` about c.
SpanSet keepWedge(const SpanSet& in, PointD c, double from, double sweep) {
    if (sweep >= kTwoPi) return in;
    const double cs = std::cos(from), ss = std::sin(from);
    const double ce = std::cos(from + sweep), se = std::sin(from + sweep);
    return keepRanges(in, [&](int y, Range out[2]) {
        // Counter-clockwise of the first ray, and clockwise of the second.
        const Range a = solveLinear(-ss, ss * c.x - cs * (y - c.y));
        const Range b = solveLinear(se, -se * c.x + ce * (y - c.y));
        if (sweep <= std::numbers::pi) {
            out[0] = {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
            return 1;
        }
        out[0] = a;
        out[1] = b;
        return 2;
    });
}

// The pixels of `in` on the side of the line from p to q that an arc turning
// counter-clockwise from p to q lies on.
SpanSet keepArcSide(const SpanSet& in, Point64 p, Point64 q) {
    const double dx = double(q.x - p.x), dy = -double(q.y - p.y);
    return keepRanges(in, [&](int y, Range out[2]) {
        out[0] = solveLinear(dy, -dy * double(p.x) + dx * (y - double(p.y)));
        return 1;
    });
}

}  // namespace

void Rasterizer::paint(const SpanSet& spans, const Paint& paint) {
    for (const Span& s : spans.spans()) surface_.span(s.y, s.x0, s.x1, paint);
}

void Rasterizer::paintFigure(SpanSet& fill, const Paint* brush, Outline& outline, const Stroke* pen) {
    if (brush) {
        fill.subtract(outline.on);
        fill.subtract(outline.off);
        paint(fill, *brush);
    }
    if (!pen) return;
    if (pen->opaqueGaps) paint(outline.off, pen->gap);
    paint(outline.on, pen->paint);
}

void Rasterizer::polyline(std::span<const Point64> points, const Stroke& pen, bool closed) {
    if (points.size() < 2) return;
    Outline out = outline();
    if (isWide(pen)) {
        wideStroke(toPath(points), closed, pen.width, out.on);
    } else {
        std::int64_t phase = 0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) cosmeticLine(points[i], points[i + 1], pen.dashes, phase, out);
        if (closed) cosmeticLine(points.back(), points.front(), pen.dashes, phase, out);
    }
    SpanSet none = spans();
    paintFigure(none, nullptr, out, &pen);
}

void Rasterizer::polygon(std::span<const Point64> points, const Stroke* pen, const Paint* brush) {
    if (points.size() < 2) return;
    SpanSet fill = spans();
    const std::vector<PointD> path = toPath(points);
    // A solid pen that copies its colour covers whatever the fill put under
    // it: the fill is painted whole as it is found, the outline over it.
    const bool penCovers = pen && !isWide(*pen) && pen->dashes.empty() && !pen->paint.hatch &&
                           pen->paint.rop == Rop2::CopyPen;
    if (brush && penCovers) {
        alternateRuns(path, surface_.width(), surface_.height(),
                      [&](int y, std::int64_t x0, std::int64_t x1) { surface_.span(y, x0, x1, *brush); });
        brush = nullptr;
    }
    if (brush) fillAlternate(path, fill);
    Outline out = outline();
    if (pen) {
        if (isWide(*pen)) {
            wideStroke(path, true, pen->width, out.on);
        } else {
            std::int64_t phase = 0;
            for (std::size_t i = 0; i < points.size(); ++i)
                cosmeticLine(points[i], points[(i + 1) % points.size()], pen->dashes, phase, out);
        }
    }
    paintFigure(fill, brush, out, pen);
}

void Rasterizer::polyBezier(std::span<const Point64> points, const Stroke& pen) {
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    const std::vector<Point64> line = flattenBeziers(points);
    if (line.size() == 1) {
        // A curve that never leaves its start: only a wide pen shows it.
        if (isWide(pen)) polyline(std::vector<Point64>{line[0], line[0]}, pen);
        return;
    }
    polyline(line, pen);
}

void Rasterizer::figure(const Figure& cosmetic, const Figure& wide, const Figure& unlined,
                        const std::vector<PointD>& widePath, const Stroke* pen, const Paint* brush) {
    if (!pen || (!isWide(*pen) && pen->dashes.empty())) {
        // Fill and solid edge part row by row: paint them as they come.
        paintRows(pen ? cosmetic : unlined, pen ? &pen->paint : nullptr, brush);
        return;
    }
    SpanSet fill = spans();
    Outline out = outline();
    if (!isWide(*pen)) {
        SpanSet edge = spans();
        cosmetic.split(edge, brush ? &fill : nullptr);
        std::int64_t phase = 0;
        edgeToOutline(edge, cosmetic.box().centre(), std::numbers::pi, kTwoPi, *pen, phase, out);
    } else {
        wideStroke(widePath, true, pen->width, out.on);
        if (brush) wide.pixels(fill);
    }
    paintFigure(fill, brush, out, pen);
}

void Rasterizer::paintRows(const Figure& figure, const Paint* edge, const Paint* brush) {
    // The pixels Figure::pixels and Figure::split give, painted straight
    // away: edge and interior never share a pixel, so the order is free.
    const PixelBox& box = figure.box();
    const std::int64_t top = std::max<std::int64_t>(box.y0, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.y1, surface_.height() - 1);
    const std::int64_t width = surface_.width();
    // Only rows that touch the surface's columns are walked further.
    if (top > bottom || box.x1 < 0 || box.x0 >= width) return;
    auto run = [&](std::int64_t y, std::int64_t x0, std::int64_t x1, const Paint* paint) {
        if (paint && x0 < x1) surface_.span(y, x0, x1, *paint);
    };
    std::int64_t lu = 0, ru = 0, l = 0, r = 0, ld = 0, rd = 0;
    bool up = figure.row(top - 1, lu, ru), here = figure.row(top, l, r);
    for (std::int64_t y = top; y <= bottom; ++y) {
        const bool down = figure.row(y + 1, ld, rd);
        if (here) {
            if (!edge) {
                run(y, l, r + 1, brush);
            } else if (!up || !down) {
                run(y, l, r + 1, edge);
            } else {
                const std::int64_t leftEnd = std::max(l, std::max(lu, ld) - 1);
                const std::int64_t rightStart = std::min(r, std::min(ru, rd) + 1);
                if (leftEnd + 1 >= rightStart) {
                    run(y, l, r + 1, edge);
                } else {
                    run(y, l, leftEnd + 1, edge);
                    run(y, leftEnd + 1, rightStart, brush);
                    run(y, rightStart, r + 1, edge);
                }
            }
        }
        up = here, lu = l, ru = r;
        here = down, l = ld, r = rd;
    }
}

void Rasterizer::paintBox(const PixelBox& box, const Paint* edge, const Paint* brush) {
    // paintRows for a box: its top and bottom rows are edge, the rows between
    // have an edge pixel at each end (all edge when no more than two wide).
    const std::int64_t top = std::max<std::int64_t>(box.y0, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.y1, surface_.height() - 1);
    if (top > bottom || box.x1 < 0 || box.x0 >= surface_.width() || box.x0 > box.x1) return;
    const std::int64_t l = box.x0, r = box.x1;
    for (std::int64_t y = top; y <= bottom; ++y) {
        if (!edge) {
            if (brush) surface_.span(y, l, r + 1, *brush);
        } else if (y == box.y0 || y == box.y1 || l + 1 >= r) {
            surface_.span(y, l, r + 1, *edge);
        } else {
            surface_.pixel(l, y, *edge);
            if (brush) surface_.span(y, l + 1, r, *brush);
            surface_.pixel(r, y, *edge);
        }
    }
}

void Rasterizer::rectangle(CallBox box, const Stroke* pen, const Paint* brush) {
    const Corners c = normalize(box);
    if (c.l == c.r || c.t == c.b || (!pen && !brush)) return;
    if (!pen) return paintBox(unlinedBox(c), nullptr, brush);
    if (!isWide(*pen) && pen->dashes.empty()) return paintBox(outlinedBox(c), &pen->paint, brush);
    const PixelBox wideBox = strokeBox(c, pen);
    const std::vector<PointD> path =
        pen && isWide(*pen) ? roundRectPath(wideBox, 0, 0) : std::vector<PointD>{};
    figure(BoxFigure(outlinedBox(c)), BoxFigure(wideBox), BoxFigure(unlinedBox(c)), path, pen, brush);
}

void Rasterizer::ellipse(CallBox box, const Stroke* pen, const Paint* brush) {
    const Corners c = normalize(box);
    if (c.l == c.r || c.t == c.b || (!pen && !brush)) return;
    const PixelBox wideBox = strokeBox(c, pen);
    const std::vector<PointD> path =
        pen && isWide(*pen) ? ellipseArc(wideBox, 0, kTwoPi) : std::vector<PointD>{};
    figure(EllipseFigure(outlinedBox(c)), EllipseFigure(wideBox), EllipseFigure(unlinedBox(c)), path, pen,
           brush);
}

void Rasterizer::roundRect(CallBox box, std::int64_t cw, std::int64_t ch, const Stroke* pen, const Paint* brush) {
    const Corners c = normalize(box);
    if (c.l == c.r || c.t == c.b || (!pen && !brush)) return;
    cw = std::min(cw < 0 ? -cw : cw, c.r - c.l);
    ch = std::min(ch < 0 ? -ch : ch, c.b - c.t);
    const PixelBox wideBox = strokeBox(c, pen);
    const std::vector<PointD> path =
        pen && isWide(*pen) ? roundRectPath(wideBox, cw, ch) : std::vector<PointD>{};
    figure(RoundRectFigure(outlinedBox(c), cw, ch), RoundRectFigure(wideBox, cw, ch),
           RoundRectFigure(unlinedBox(c), cw, ch), path, pen, brush);
}

void Rasterizer::arc(ArcKind kind, CallBox box, Point64 start, Point64 end, const Stroke* pen, const Paint* brush) {
    if (kind == ArcKind::Arc) brush = nullptr;
    const Corners c = normalize(box);
    if (c.l == c.r || c.t == c.b || (!pen && !brush)) return;
    const PixelBox fb = strokeBox(c, pen);
    const EllipseFigure fig(fb);
    const PointD centre = fb.centre();
    const double from = screenAngle(centre, double(start.x), double(start.y));
    double sweep = turn(screenAngle(centre, double(end.x), double(end.y)) - from);
    if (sweep < 1e-12) sweep = kTwoPi;  // the same ray twice: the whole ellipse
    const Point64 ps = onEllipse(fb, from), pe = onEllipse(fb, from + sweep);
    const Point64 pc{std::llround(centre.x), std::llround(centre.y)};

    SpanSet fill = spans();
    Outline out = outline();
    if (pen && isWide(*pen)) {
        std::vector<PointD> path = ellipseArc(fb, from, sweep);
        if (kind == ArcKind::Pie) path.push_back(centre);
        wideStroke(path, kind != ArcKind::Arc, pen->width, out.on);
        if (brush) fillAlternate(path, fill);
    } else {
        SpanSet edge = spans(), interior = spans();
        if (pen)
            fig.split(edge, &interior);
        else
            fig.pixels(interior);
        if (brush)
            fill = kind == ArcKind::Pie ? keepWedge(interior, centre, from, sweep) : keepArcSide(interior, ps, pe);
        if (pen) {
            std::int64_t phase = 0;
            edgeToOutline(edge, centre, from, sweep, *pen, phase, out);
            if (kind == ArcKind::Chord) closedLine(pe, ps, *pen, phase, out);
            if (kind == ArcKind::Pie) {
                closedLine(pe, pc, *pen, phase, out);
                closedLine(pc, ps, *pen, phase, out);
            }
        }
    }
    paintFigure(fill, brush, out, pen);
}

void Rasterizer::fillRect(CallBox box, const Paint& paint) {
    const Corners c = normalize(box);
    const std::int64_t top = std::max<std::int64_t>(c.t, 0), bottom = std::min<std::int64_t>(c.b, surface_.height());
    // Nothing of it on the surface: no row to walk (a raster may be 0 pixels
    // wide and two thousand million rows high).
    if (std::max<std::int64_t>(c.l, 0) >= std::min<std::int64_t>(c.r, surface_.width())) return;
    for (std::int64_t y = top; y < bottom; ++y) surface_.span(y, c.l, c.r, paint);
}

void Rasterizer::fillPolygon(std::span<const PointD> polygon, const Paint& paint) {
    SpanSet fill = spans();
    fillAlternate(polygon, fill);
    this->paint(fill, paint);
}

}  // namespace gdi
