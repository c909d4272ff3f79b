// Small drawing helpers the chart's painters share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/chartkit/ChartTypes.h"
#include "platform/gdi/TCanvas.h"

namespace chartkit {

// The pen: colour, width and style, copying.
void usePen(gdi::TCanvas& canvas, TColor color, int width = 1, gdi::PenStyle style = gdi::PenStyle::Solid);
void useNoPen(gdi::TCanvas& canvas);
void useBrush(gdi::TCanvas& canvas, TColor color);
void useNoBrush(gdi::TCanvas& canvas);

// The text cut at the end, with "..." added, so it is at most maxWidth wide
// in the canvas' font ("" when not even the dots fit).
std::string fitText(gdi::TCanvas& canvas, std::string_view text, int maxWidth);

// Rectangles made from other ones.
gdi::Rect inflated(const gdi::Rect& r, int dx, int dy);
bool intersects(const gdi::Rect& a, const gdi::Rect& b);

// A filled polygon through points given as doubles, rounded to pixels.
struct PointF {
    double x = 0, y = 0;
};
void polygon(gdi::TCanvas& canvas, const std::vector<PointF>& points);
// A point to the nearest pixel, far-away coordinates held in range.
gdi::Point rounded(const PointF& p);
void polyline(gdi::TCanvas& canvas, const std::vector<PointF>& points);
void line(gdi::TCanvas& canvas, double x1, double y1, double x2, double y2);

// The outline of a convex shape moved along (dx, dy): the convex hull of its
// corners and of its corners moved. Filled, it is the solid the shape sweeps
// out, in one fill however long the way.
std::vector<PointF> swept(const std::vector<PointF>& convex, double dx, double dy);

}  // namespace chartkit
