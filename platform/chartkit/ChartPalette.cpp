/*
 * Looks up fixed colours by an index that wraps, and blends a colour's three bytes toward 0 or 255
 * to darken or lighten it.
 */
#include "platform/chartkit/ChartPalette.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/SysColors.h"

namespace chartkit {

namespace {

// Red takes the low byte and blue the third, so rgb(220, 60, 50) packs to 0x323CDC.
constexpr TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// Neighbouring entries differ clearly in hue and lightness, so adjacent
// slices and side-by-side series tell apart.
constexpr TColor kPalette[] = {
    rgb(220, 60, 50),   rgb(60, 130, 220),  rgb(250, 200, 40),  rgb(70, 170, 80),
    rgb(150, 90, 200),  rgb(250, 130, 40),  rgb(60, 190, 190),  rgb(200, 80, 140),
    rgb(140, 140, 140), rgb(130, 90, 50),   rgb(170, 210, 80),  rgb(40, 70, 150),
};

}  // namespace

TColor paletteColor(std::size_t index) { return kPalette[index % std::size(kPalette)]; }

std::size_t paletteSize() { return std::size(kPalette); }

TColor shade(TColor color, double amount) {
    const TColor c = gdi::colorToRGB(color);
    amount = std::clamp(amount, -1.0, 1.0);
    auto channel = [&](int shift) {
        const double v = (c >> shift) & 0xFF;
        const double target = amount < 0 ? 0.0 : 255.0;
        // At amount -0.35 a channel of 200 becomes 130. The clamped amount keeps the result within
        // a byte, so it can't spill into the next channel.
        return TColor(std::lround(v + (target - v) * std::fabs(amount))) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

}  // namespace chartkit
