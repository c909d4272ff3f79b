// The fixed colour tables of the raster (the 16-colour system palette, the
// 256-entry halftone palette, the black-and-white table, gray ramps) and the
// nearest-colour matching used whenever a colour has to become a palette index.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gdi {

// 00BBGGRR of a table entry, and back.
constexpr std::uint32_t quadToRgb(RGBQuad q) {
    return std::uint32_t(q.red) | std::uint32_t(q.green) << 8 | std::uint32_t(q.blue) << 16;
}
constexpr RGBQuad rgbToQuad(std::uint32_t rgb) {
    return RGBQuad{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0};
}

// Black, maroon, green, olive, navy, purple, teal, silver, gray, red, lime,
// yellow, blue, fuchsia, aqua, white: the VGA colours in the system's order.
const std::vector<RGBQuad>& systemPalette16();
// The ten first static colours, the 6×6×6 colour cube, twenty extra grays and
// the ten last static colours.
const std::vector<RGBQuad>& halftonePalette();
// Index 0 black, index 1 white.
const std::vector<RGBQuad>& blackWhitePalette();
// `entries` grays evenly spread from black (index 0) to white (the last index).
std::vector<RGBQuad> grayPalette(int entries);
// The table a new indexed raster of this depth gets: 1 → black and white,
// 2 → four grays, 4 → the system palette, 8 → the halftone palette.
const std::vector<RGBQuad>& defaultPalette(int bitsPerPixel);

// Index of the entry nearest to rgb (00BBGGRR) by squared RGB distance; the
// lowest index wins a tie. An empty table gives 0.
int nearestIndex(const std::vector<RGBQuad>& table, std::uint32_t rgb);

// nearestIndex for converting whole pictures: the same answers, faster. The
// colour cube is cut into 16×16×16 cells, each with the few entries that can
// be nearest to some colour in it; a small cache keeps recent answers.
class ColorMatcher {
public:
    explicit ColorMatcher(const std::vector<RGBQuad>& table);
    int index(std::uint32_t rgb);

private:
    const std::vector<std::uint8_t>& cell(std::size_t n);
    int search(std::uint32_t rgb);

    const std::vector<RGBQuad>* table_;
    struct Slot {
        std::uint32_t key = 0xFFFFFFFF;  // never a 00BBGGRR value
        std::uint8_t index = 0;
    };
    std::array<Slot, 4096> cache_{};
    // Candidate indices of each cell, lowest first; made when first needed.
    std::vector<std::vector<std::uint8_t>> cells_;
    std::vector<bool> cellMade_;
};

}  // namespace gdi
