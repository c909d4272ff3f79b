// Paints the bar series of a chart on its plot: each series' bars side by
// side within the slot of their X value, from zero to the value, in the
// series' bar style; cut at the plot's edges; then their marks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/chartkit/MarkPainter.h"
#include "platform/chartkit/PlotFrame.h"
#include "platform/chartkit/TBarSeries.h"

namespace chartkit {

// The bars' marks are handed to `marks`.
void paintBars(gdi::TCanvas& canvas, const PlotFrame& frame, const std::vector<const TBarSeries*>& bars,
               MarkPainter& marks, std::uint8_t legendStyle);

}  // namespace chartkit
