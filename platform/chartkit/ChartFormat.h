// How the chart writes numbers in marks, legends and axis labels: plain
// decimals with "." and no thousands separator, at most three decimals,
// trailing zeros left out.
#pragma once

#include <string>

namespace chartkit {

// 12.5 -> "12.5", 100 -> "100", 1/3 -> "0.333", -0 -> "0".
std::string formatValue(double value);
// With exactly `decimals` digits after the point at most (trailing zeros
// left out): axis labels use the decimals of their step.
std::string formatValue(double value, int decimals);
// A percentage with at most two decimals: 25 -> "25%", 100/3 -> "33.33%".
std::string formatPercent(double percent);

}  // namespace chartkit
