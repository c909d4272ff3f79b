// The colours the chart hands out: the palette for automatically coloured
// points and series, and lighter and darker shades for 3-D faces.
#pragma once

#include <cstddef>

#include "platform/chartkit/ChartTypes.h"

namespace chartkit {

// Palette entry `index`, repeating after the last one (00BBGGRR).
TColor paletteColor(std::size_t index);
std::size_t paletteSize();

// The colour moved toward black (amount < 0) or white (amount > 0) by
// |amount| (0 to 1). System colours are resolved first.
TColor shade(TColor color, double amount);

}  // namespace chartkit
