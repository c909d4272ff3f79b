// Lines as the drawing interface draws them. One-pixel pens step from pixel
// to pixel and leave out the last point, so that joined lines meet without
// painting a corner twice; their dash patterns run on across joined lines.
// Wider pens cover every pixel whose centre lies within half the width of the
// path, which gives round ends and round joins.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/SpanSet.h"

namespace gdi {

struct PointD {
    double x, y;
};

struct Point64 {
    std::int64_t x, y;
};

// Pixels a one-pixel pen paints: `on` with the pen, `off` in the gaps of a
// dash pattern (painted with the background when it is opaque).
struct Outline {
    Outline(int width, int height) : on(width, height), off(width, height) {}
    SpanSet on, off;
};

// Lengths of the dashes and gaps of a one-pixel pen, starting with a dash;
// empty for a solid pen.
using DashPattern = std::span<const int>;

// Whether step `pos` of a dash pattern falls on a dash.
bool dashOn(DashPattern dashes, std::int64_t pos);

// The one-pixel line from a to b without b itself. `phase` counts the steps
// of the pattern drawn so far and is advanced by this line's steps.
void cosmeticLine(Point64 a, Point64 b, DashPattern dashes, std::int64_t& phase, Outline& out);

// The pixels within width/2 of the polyline (closed: back to its first point
// too). An even width puts the extra pixel above and left of the path.
void wideStroke(std::span<const PointD> path, bool closed, int width, SpanSet& out);

// Cubic Bezier curves (start, then three points per curve), flattened into a
// polyline of whole pixels.
std::vector<Point64> flattenBeziers(std::span<const Point64> points);

}  // namespace gdi
