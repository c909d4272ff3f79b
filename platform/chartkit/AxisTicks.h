// Where an axis puts its labels: round values (1, 2 or 5 times a power of
// ten apart) spaced so that their labels do not crowd.
#pragma once

#include <vector>

namespace chartkit {

struct AxisTicks {
    std::vector<double> values;  // ascending, within the range
    int decimals = 0;            // what the step needs to be written exactly
};

// Ticks of the range lo..hi (either order) for an axis `pixels` long whose
// labels need `spacing` pixels each. Nothing for an empty, reversed-to-nothing
// or non-finite range.
AxisTicks axisTicks(double lo, double hi, double pixels, double spacing);

}  // namespace chartkit
