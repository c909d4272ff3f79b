#include "platform/chartkit/ChartFormat.h"

#include <cmath>
#include <cstdio>

namespace chartkit {

namespace {

// Fixed notation for the numbers people chart; the exponent form only where
// fixed notation would run to dozens of digits.
constexpr double kFixedLimit = 1e15;

std::string trimmed(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

std::string formatValue(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
    char buffer[64];
    if (std::fabs(value) >= kFixedLimit) {
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals), value);
    return trimmed(buffer);
}

std::string formatValue(double value) { return formatValue(value, 3); }

std::string formatPercent(double percent) { return formatValue(percent, 2) + "%"; }

}  // namespace chartkit
