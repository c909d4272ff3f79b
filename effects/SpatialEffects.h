// The spatial effects that address 24-bit rows directly: pixels move, mix or
// are rearranged by position. The canvas-based ones (spray on other formats,
// the texturings, the masks) are in EffectKit and use parts of these.
#pragma once

#include <cstdint>

#include "effects/Random.h"
#include "effects/Raster24.h"

namespace effects {

// Blocks of size × size pixels from the top-left corner take the colour of
// their top-left pixel; size ≤ 1 changes nothing.
void mosaic(const Raster24& raster, std::int32_t size);
// (c + 255 − c′) div 2 with c′ the same byte three pixels right and one row
// down; the last row and the last three columns keep their values.
void emboss(const Raster24& raster);
// Column by column, each pixel takes the colour that a pixel up to `radius`
// away has now, the offsets drawn from the generator (three draws per pixel
// whatever happens). A radius below 0 counts as 0: nothing moves.
void spray(const Raster24& raster, std::int32_t radius, Random& random);
// In place, top to bottom and left to right, each pixel becomes the average of
// four pixels `distance` away diagonally. A negative distance counts as its
// size. Throws "Scan line index out of range" for a distance at or above the
// height, before a pixel changes.
void splitBlur(const Raster24& raster, std::int32_t distance);

enum class WaveStyle : std::int32_t { Sine = 0, SineCosine = 1, Inference = 2 };
// Shifts the band of rows amount to H − 1 − amount down by amount rows, each
// column offset by the wave of the column before it. Amount 0 changes
// nothing; a negative amount throws "Scan line index out of range".
void wave(const Raster24& raster, std::int32_t amount, std::int32_t style, std::int32_t inference);
// Swirls the source around its centre into dest (same size), more strongly
// for a smaller amount. Amount 0 copies the source.
void twist(const Raster24& source, const Raster24& dest, std::int32_t amount);

// White (255, 255, 255) where the point of the plane escapes after more than
// `threshold` steps, black elsewhere; the plane −2 ≤ re < 1.25,
// −1.25 ≤ im < 1.25 is spread over the mask.
void mandelbrotMask(const Raster24& mask, std::int32_t threshold);

void flipDown(const Raster24& raster);
void flipRight(const Raster24& raster);
// The top half reflected onto the bottom half, the left onto the right.
void mirrorDown(const Raster24& raster);
void mirrorRight(const Raster24& raster);
// A quarter turn counter-clockwise (left) or clockwise (right) of source into
// dest, whose width is the source's height and height the source's width.
void turnLeft(const Raster24& source, const Raster24& dest);
void turnRight(const Raster24& source, const Raster24& dest);

}  // namespace effects
