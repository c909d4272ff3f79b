/*
 * Builds the standard colour tables and finds the table entry closest to a colour. The fixed
 * tables are made on first use and then shared by reference for the rest of the program.
 * nearestIndex scans a whole table, while ColorMatcher gives the same choice faster for many
 * pixels: it first looks in a cache of recent colours, then searches only the entries that can win
 * in the colour's 16-wide cube, whose list is made when first needed.
 */
#include "platform/gdi/Palettes.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace gdi {

namespace {

// RGBQuad stores blue first, so the arguments are turned round here.
constexpr RGBQuad rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RGBQuad{b, g, r, 0}; }

// The twenty static colours every palette device keeps: ten at the start, ten at the end.
constexpr std::array<RGBQuad, 10> kStaticLow = {
    rgb(0x00, 0x00, 0x00), rgb(0x80, 0x00, 0x00), rgb(0x00, 0x80, 0x00), rgb(0x80, 0x80, 0x00),
    rgb(0x00, 0x00, 0x80), rgb(0x80, 0x00, 0x80), rgb(0x00, 0x80, 0x80), rgb(0xC0, 0xC0, 0xC0),
    rgb(0xC0, 0xDC, 0xC0), rgb(0xA6, 0xCA, 0xF0)};
constexpr std::array<RGBQuad, 10> kStaticHigh = {
    rgb(0xFF, 0xFB, 0xF0), rgb(0xA0, 0xA0, 0xA4), rgb(0x80, 0x80, 0x80), rgb(0xFF, 0x00, 0x00),
    rgb(0x00, 0xFF, 0x00), rgb(0xFF, 0xFF, 0x00), rgb(0x00, 0x00, 0xFF), rgb(0xFF, 0x00, 0xFF),
    rgb(0x00, 0xFF, 0xFF), rgb(0xFF, 0xFF, 0xFF)};

std::vector<RGBQuad> makeSystem16() {
    // The first eight and the last eight static colours.
    std::vector<RGBQuad> p(kStaticLow.begin(), kStaticLow.begin() + 8);
    // Skipping two entries here and two at the end of kStaticLow leaves 8 + 8 = 16 colours.
    p.insert(p.end(), kStaticHigh.begin() + 2, kStaticHigh.end());
    return p;
}

// The order fixes the indices: 10 static colours, 216 of the cube, 20 grays and 10 static colours
// make 256. Red runs fastest, so a cube colour is at 10 + r + 6g + 36b.
std::vector<RGBQuad> makeHalftone() {
    std::vector<RGBQuad> p(kStaticLow.begin(), kStaticLow.end());
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                p.push_back(rgb(std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)));
    // Twenty grays between the cube's own six, four in each gap, so that gray
    // pictures keep 26 even levels.
    for (int k = 1; k < 25; ++k) {
        // Each fifth level is a gray the cube already has, for example k = 5 with 51.
        if (k % 5 == 0) continue;
        // Rounded fifths of a cube step: k = 1 to 4 give 10, 20, 31 and 41.
        auto v = std::uint8_t((51 * k + 2) / 5);
        p.push_back(rgb(v, v, v));
    }
    p.insert(p.end(), kStaticHigh.begin(), kStaticHigh.end());
    return p;
}

}  // namespace

const std::vector<RGBQuad>& systemPalette16() {
    static const std::vector<RGBQuad> p = makeSystem16();
    return p;
}

const std::vector<RGBQuad>& halftonePalette() {
    static const std::vector<RGBQuad> p = makeHalftone();
    return p;
}

const std::vector<RGBQuad>& blackWhitePalette() {
    static const std::vector<RGBQuad> p = {rgb(0, 0, 0), rgb(0xFF, 0xFF, 0xFF)};
    return p;
}

std::vector<RGBQuad> grayPalette(int entries) {
    // A single entry would make the divisor below zero.
    if (entries < 2 || entries > 256) throw std::invalid_argument("gray palette size");
    std::vector<RGBQuad> p;
    p.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        // Spreads the levels evenly from 0 to 255, rounded to nearest; 4 entries give 0, 85, 170
        // and 255.
        auto v = std::uint8_t((i * 255 + (entries - 1) / 2) / (entries - 1));
        p.push_back(rgb(v, v, v));
    }
    return p;
}

// Depths other than 1, 2, 4 and 8 get an empty table.
const std::vector<RGBQuad>& defaultPalette(int bitsPerPixel) {
    static const std::vector<RGBQuad> gray4 = grayPalette(4);
    static const std::vector<RGBQuad> none;
    switch (bitsPerPixel) {
        case 1: return blackWhitePalette();
        case 2: return gray4;
        case 4: return systemPalette16();
        case 8: return halftonePalette();
        default: return none;
    }
}

// The colour carries red in its lowest byte, the reverse of RGBQuad's order. The strict comparison
// keeps the lowest index among equals, and an empty table gives 0.
int nearestIndex(const std::vector<RGBQuad>& table, std::uint32_t color) {
    const int r = int(color & 0xFF), g = int(color >> 8 & 0xFF), b = int(color >> 16 & 0xFF);
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].red - r, dg = table[i].green - g, db = table[i].blue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return best;
}

// Only the pointer is kept: the table must outlive the matcher and stay unchanged, because cached
// answers and cell lists are not rebuilt.
ColorMatcher::ColorMatcher(const std::vector<RGBQuad>& table) : table_(&table) {}

int ColorMatcher::index(std::uint32_t color) {
    color &= 0xFFFFFF;
    // Folds the colour into one of 4096 slots. Colours that share a slot replace each other, and
    // comparing the full key keeps one from getting the other's answer.
    Slot& slot = cache_[(color ^ color >> 12 ^ color >> 20) & 0xFFF];
    if (slot.key != color) {
        slot.key = color;
        slot.index = std::uint8_t(search(color));
    }
    return slot.index;
}

namespace {

// Squared distance from v to the nearest and the farthest point of [lo, lo + 15].
int nearSq(int v, int lo) {
    // For v = 20 and lo = 0 the nearest point is 15, giving 25, while farSq measures to 0 and
    // gives 400.
    const int d = v < lo ? lo - v : v > lo + 15 ? v - lo - 15 : 0;
    return d * d;
}
int farSq(int v, int lo) {
    const int d = std::max(std::abs(v - lo), std::abs(v - lo - 15));
    return d * d;
}

}  // namespace

// n holds the upper four bits of red, green and blue from the lowest bits up, which makes 4096
// cells. The outer vector is sized once, so returned references stay valid.
const std::vector<std::uint8_t>& ColorMatcher::cell(std::size_t n) {
    if (cells_.empty()) cells_.resize(4096), cellMade_.assign(4096, false);
    std::vector<std::uint8_t>& entries = cells_[n];
    if (cellMade_[n]) return entries;
    cellMade_[n] = true;
    const std::vector<RGBQuad>& t = *table_;
    // The cell's lowest corner: n = 0x123 gives red 48, green 32 and blue 16.
    const int r0 = int(n & 15) * 16, g0 = int(n >> 4 & 15) * 16, b0 = int(n >> 8) * 16;
    // Every colour of the cell lies within `reach` of some entry, so an entry
    // whose nearest point of the cell is farther can never win.
    int reach = 0x7FFFFFFF;
    for (const RGBQuad& q : t) reach = std::min(reach, farSq(q.red, r0) + farSq(q.green, g0) + farSq(q.blue, b0));
    // Entries exactly at reach are kept and indices stay in ascending order, so ties fall as in
    // nearestIndex.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (nearSq(t[i].red, r0) + nearSq(t[i].green, g0) + nearSq(t[i].blue, b0) <= reach)
            entries.push_back(std::uint8_t(i));
    return entries;
}

int ColorMatcher::search(std::uint32_t color) {
    const std::vector<RGBQuad>& t = *table_;
    // One or two entries are quicker to compare directly, and indices beyond 255 would not fit the
    // cell lists' bytes.
    if (t.size() <= 2 || t.size() > 256) return nearestIndex(t, color);
    const int r = int(color & 0xFF), g = int(color >> 8 & 0xFF), b = int(color >> 16 & 0xFF);
    int best = 0, bestDistance = 0x7FFFFFFF;
    // The colour (200, 100, 50) has upper halves 12, 6 and 3, which is cell 12 + 96 + 768 = 876.
    for (std::uint8_t i : cell(std::size_t(r >> 4 | (g >> 4) << 4 | (b >> 4) << 8))) {
        const int dr = t[i].red - r, dg = t[i].green - g, db = t[i].blue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

}  // namespace gdi
