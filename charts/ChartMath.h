// The Chart object's arithmetic. Positions are worked out in extended
// precision, spacings and scales are held as singles, and the floating-point
// faults that the system reports as errors are raised with its messages
// instead of turning into infinities or garbage positions.
#pragma once

#include <cstdint>

namespace charts {

// a - b; infinities of one sign cancel into "Invalid floating point operation".
// A NaN operand gives NaN without an error, as the arithmetic does.
long double subtract(long double a, long double b);

// a / b; b = 0 fails with "Floating point division by zero", or with
// "Invalid floating point operation" when a is 0 too.
long double divide(long double a, long double b);

// The value held as a single; beyond its range: "Floating point overflow".
float toSingle(long double value);

// The nearest whole pixel, halves to even; NaN, infinities and values beyond
// 64 bits fail with "Invalid floating point operation".
std::int64_t roundToPixel(long double value);

}  // namespace charts
