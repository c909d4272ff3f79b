// Values shared by the chart component's parts: the automatic colour, and the
// numbers of the mark, legend text and bar styles as clients pass them.
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"

namespace chartkit {

using gdi::TColor;

// A point or series coloured "automatically": a point with it takes the
// palette colour of its index when its series colours each point, else the
// series colour.
constexpr TColor kAutoColor = 0x20000000;

// What a mark shows. Values outside the list are kept as given and marked
// with the label.
enum MarksStyle : std::uint8_t {
    smsValue = 0,
    smsPercent = 1,
    smsLabel = 2,
    smsLabelPercent = 3,
    smsLabelValue = 4,
    smsLegend = 5,
    smsPercentTotal = 6,
    smsLabelPercentTotal = 7,
    smsXValue = 8,
};

// What a legend entry for a point shows. Values outside the list show the text only.
enum LegendTextStyle : std::uint8_t {
    ltsPlain = 0,
    ltsLeftValue = 1,
    ltsRightValue = 2,
    ltsLeftPercent = 3,
    ltsRightPercent = 4,
    ltsXValue = 5,
};

// The shape of a bar. Values outside the list draw as rectangles.
enum BarStyle : std::uint8_t {
    bsRectangle = 0,
    bsPyramid = 1,
    bsInvPyramid = 2,
    bsCilinder = 3,
    bsEllipse = 4,
    bsArrow = 5,
    bsRectGradient = 6,
};

// The frame around the chart panel.
enum class BevelStyle { None, Lowered, Raised };

}  // namespace chartkit
