// Lines and text of the Chart object at pixel positions held in 64 bits.
//
// Chart positions come from client data and margins and may lie far outside
// any picture, beyond the 32-bit coordinates of the drawing surface. A line
// to such a point is cut where it leaves a square far larger than any raster,
// so that its visible part keeps its true direction; a position that is only
// a place to start or write at is held at the square's edge.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/Geometry.h"
#include "platform/gdi/TCanvas.h"

namespace charts {

struct PlotPoint {
    std::int64_t x = 0, y = 0;
};

// The point on the drawing surface: the same, or held at the square's edge.
gdi::Point onSurface(PlotPoint p);

// Moves to `from` and draws a line to `to` with the canvas's pen, leaving out
// `to` itself; the pen position ends at `to` (held at the square's edge).
void plotLine(gdi::TCanvas& canvas, PlotPoint from, PlotPoint to);

}  // namespace charts
