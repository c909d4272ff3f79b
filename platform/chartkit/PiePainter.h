// Paints a pie series in a cell of the chart: slices counter-clockwise from
// the rotation angle, the biggest pulled out when asked, a tilted disc with a
// rim in 3-D, and marks around the pie.
#pragma once

#include <cstdint>

#include "platform/chartkit/MarkPainter.h"
#include "platform/chartkit/TPieSeries.h"
#include "platform/gdi/TCanvas.h"

namespace chartkit {

// The slices' marks are handed to `marks`.
void paintPie(gdi::TCanvas& canvas, const TPieSeries& series, const gdi::Rect& cell, MarkPainter& marks,
              bool view3D, std::uint8_t legendStyle);

}  // namespace chartkit
