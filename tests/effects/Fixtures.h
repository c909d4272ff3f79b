// Small pictures made in the tests: pixels given as (blue, green, red).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "effects/Pixels24.h"

namespace effects::test {

using Px = std::array<std::uint8_t, 3>;  // blue, green, red

// Takes int so that callers can pass sums and loop counters. The casts keep the low 8 bits, so 256
// becomes 0 and not 255.
inline Px px(int b, int g, int r) { return Px{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)}; }
inline Px gray(int v) { return px(v, v, v); }

// Pixels row by row, top to bottom.
inline Pixels24 picture(int width, int height, std::initializer_list<Px> pixels) {
    Pixels24 p(width, height);
    auto it = pixels.begin();
    // Filling stops at whichever ends first. Pixels past a short list keep what the constructor
    // gave them, and surplus colours are ignored.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width && it != pixels.end(); ++x, ++it) {
            std::uint8_t* q = p.view().at(x, y);
            q[0] = (*it)[0];
            q[1] = (*it)[1];
            q[2] = (*it)[2];
        }
    return p;
}

inline Pixels24 filled(int width, int height, Px colour) {
    Pixels24 p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.view().at(x, y);
            q[0] = colour[0];
            q[1] = colour[1];
            q[2] = colour[2];
        }
    return p;
}

// Every pixel a different colour: (x, y, x + 16 y) modulo 256.
inline Pixels24 labelled(int width, int height) {
    // Blue carries the column and green the row, so a wrong pixel tells where it came from while
    // neither side exceeds 256.
    Pixels24 p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.view().at(x, y);
            q[0] = std::uint8_t(x);
            q[1] = std::uint8_t(y);
            q[2] = std::uint8_t(x + 16 * y);
        }
    return p;
}

// The standard fixes the output of mt19937, so a seed gives the same picture on every platform.
// The loop runs over rowBytes() and not over pixels.
inline Pixels24 noise(int width, int height, unsigned seed) {
    Pixels24 p(width, height);
    std::mt19937 gen(seed);
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < p.view().rowBytes(); ++i) p.view().row(y)[i] = std::uint8_t(gen());
    return p;
}

// Returns a copy, so a colour read before an effect stays valid after it.
inline Px at(const Raster24& r, int x, int y) {
    const std::uint8_t* q = r.at(x, y);
    return Px{q[0], q[1], q[2]};
}
inline Px at(const Pixels24& p, int x, int y) { return at(p.view(), x, y); }

// Collects rows through row(y), top to bottom, so the order does not depend on how the rows lie in
// memory.
inline std::vector<std::uint8_t> bytesOf(const Raster24& r) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < r.height; ++y) out.insert(out.end(), r.row(y), r.row(y) + r.rowBytes());
    return out;
}
inline std::vector<std::uint8_t> bytesOf(const Pixels24& p) { return bytesOf(p.view()); }

}  // namespace effects::test
