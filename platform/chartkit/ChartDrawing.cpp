/*
 * Helpers between chart code, which works in doubles, and the canvas, which takes whole pixels.
 * The shape functions all convert through rounded(), so a corner shared by two shapes lands on the
 * same pixel. The pen and brush functions change the canvas and restore nothing, so a caller sets
 * both before each shape that depends on them.
 */
#include "platform/chartkit/ChartDrawing.h"

#include <algorithm>
#include <cmath>

namespace chartkit {

gdi::Point rounded(const PointF& p) {
    // Coordinates far outside any picture are held at a range the rasteriser
    // takes without overflow.
    auto clampRound = [](double v) {
        // Written as a negated comparison so that NaN, which fails every comparison, is caught
        // here and never reaches lround.
        if (!(v > -1e8)) return -100000000;
        if (!(v < 1e8)) return 100000000;
        return static_cast<int>(std::lround(v));
    };
    return {clampRound(p.x), clampRound(p.y)};
}

namespace {

std::vector<gdi::Point> roundedAll(const std::vector<PointF>& points) {
    std::vector<gdi::Point> out;
    out.reserve(points.size());
    for (const PointF& p : points) out.push_back(rounded(p));
    return out;
}

}  // namespace

void usePen(gdi::TCanvas& canvas, TColor color, int width, gdi::PenStyle style) {
    gdi::TPen& pen = canvas.pen();
    pen.setColor(color);
    pen.setWidth(width);
    pen.setStyle(style);
    // The mode stays on the pen between calls, so it is set back along with the rest.
    pen.setMode(gdi::PenMode::Copy);
}

void useNoPen(gdi::TCanvas& canvas) { canvas.pen().setStyle(gdi::PenStyle::Clear); }

void useBrush(gdi::TCanvas& canvas, TColor color) {
    canvas.brush().setStyle(gdi::BrushStyle::Solid);
    canvas.brush().setColor(color);
}

void useNoBrush(gdi::TCanvas& canvas) { canvas.brush().setStyle(gdi::BrushStyle::Clear); }

std::string fitText(gdi::TCanvas& canvas, std::string_view text, int maxWidth) {
    if (canvas.textWidth(text) <= maxWidth) return std::string(text);
    std::string cut(text);
    while (!cut.empty()) {
        // Drop the last whole UTF-8 character: back to its lead byte.
        std::size_t last = cut.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(cut[last]) & 0xC0) == 0x80) --last;
        // For a two-byte character both bytes go at once. Each pass removes at least one byte, so
        // the loop ends.
        cut.resize(last);
        if (canvas.textWidth(cut + "...") <= maxWidth) return cut + "...";
    }
    return canvas.textWidth("...") <= maxWidth ? "..." : "";
}

gdi::Rect inflated(const gdi::Rect& r, int dx, int dy) {
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

bool intersects(const gdi::Rect& a, const gdi::Rect& b) {
    // Strict comparisons: 0..10 and 10..20 only touch and do not intersect.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void polygon(gdi::TCanvas& canvas, const std::vector<PointF>& points) {
    const std::vector<gdi::Point> p = roundedAll(points);
    canvas.polygon(p);
}

void polyline(gdi::TCanvas& canvas, const std::vector<PointF>& points) {
    const std::vector<gdi::Point> p = roundedAll(points);
    canvas.polyline(p);
}

void line(gdi::TCanvas& canvas, double x1, double y1, double x2, double y2) {
    const gdi::Point a = rounded({x1, y1}), b = rounded({x2, y2});
    canvas.moveTo(a.x, a.y);
    canvas.lineTo(b.x, b.y);
}

// Outlines the area covered when a shape moves by (dx, dy), as the convex hull of the shape and
// its shifted copy. A hollow in the input would be filled, so concave shapes must be swept in
// convex parts. A square swept diagonally gives six corners.
std::vector<PointF> swept(const std::vector<PointF>& convex, double dx, double dy) {
    std::vector<PointF> points = convex;
    for (const PointF& p : convex) points.push_back({p.x + dx, p.y + dy});
    // The chain below relies on this order, by x and then y.
    std::sort(points.begin(), points.end(), [](const PointF& a, const PointF& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (points.size() < 3) return points;
    // Andrew's monotone chain: lower then upper hull.
    auto cross = [](const PointF& o, const PointF& a, const PointF& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<PointF> hull(2 * points.size());
    std::size_t k = 0;
    for (const PointF& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one, the last being on the hull already; `lower`
    // stops it from removing points of the first chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The walk ends on the point it began with, so the repeat is dropped.
    hull.resize(k - 1);
    return hull;
}

}  // namespace chartkit
