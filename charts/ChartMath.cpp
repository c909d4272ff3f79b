#include "charts/ChartMath.h"

#include <cfloat>
#include <cmath>

#include "platform/ole/Error.h"

namespace charts {

namespace {

[[noreturn]] void invalidOperation() { throw ole::Error("Invalid floating point operation"); }

// 2^63: the first magnitude a 64-bit integer cannot hold.
constexpr long double kInt64Limit = 9223372036854775808.0L;
// The magnitude from which rounding to a single gives infinity: the largest
// single plus half its last place (the tie rounds up, to the even 2^128).
constexpr long double kSingleOverflow = static_cast<long double>(FLT_MAX) + 0x1p103L;

}  // namespace

long double subtract(long double a, long double b) {
    if (std::isinf(a) && std::isinf(b) && std::signbit(a) == std::signbit(b)) invalidOperation();
    return a - b;
}

long double divide(long double a, long double b) {
    if (b == 0) {
        if (a == 0) invalidOperation();
        if (!std::isnan(a)) throw ole::Error("Floating point division by zero");
    }
    return a / b;
}

float toSingle(long double value) {
    if (std::isfinite(value) && std::fabs(value) >= kSingleOverflow) throw ole::Error("Floating point overflow");
    return static_cast<float>(value);
}

std::int64_t roundToPixel(long double value) {
    const long double rounded = std::nearbyint(value);  // the current mode: halves to even
    if (!(rounded >= -kInt64Limit && rounded < kInt64Limit)) invalidOperation();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace charts
