// The colour effects: each pixel changes from its own colour alone, with no
// neighbourhood. They work on 24-bit rows (blue, green, red bytes).
#pragma once

#include <cstdint>

#include "effects/Raster24.h"

namespace effects {

// Pushes channels away from (amount > 0) or towards (amount < 0) the pivot
// 127: c > 127 gains, c ≤ 127 loses (|127 − c| × amount) div 255.
void contrast(const Raster24& raster, std::int32_t amount);
// c − (c × amount) div 255, clamped.
void darkness(const Raster24& raster, std::int32_t amount);
// c + ((255 − c) × amount) div 255, clamped.
void lightness(const Raster24& raster, std::int32_t amount);
// Moves each channel from the pixel's plain average: 255 keeps the picture,
// 0 makes it gray, more pushes the colours further out.
void saturation(const Raster24& raster, std::int32_t amount);
// 255 − c.
void invert(const Raster24& raster);
// round(0.3 R + 0.59 G + 0.11 B) into all three bytes.
void grayscale(const Raster24& raster);

enum class Channel { Blue = 0, Green = 1, Red = 2 };
// The kept channel becomes round(factor × c), clamped to 0-255; the two
// others become 0.
void keepChannel(const Raster24& raster, Channel channel, long double factor);

// Each channel of the source rounded to the nearest multiple of step (halves
// to the even quotient), clamped, written to the destination. A step of 0
// quantises nothing: the destination becomes a copy of the source.
void posterize(const Raster24& source, const Raster24& dest, std::int32_t step);
// Pixels whose plain average is above the threshold are inverted, the others
// copied, source to destination.
void solorize(const Raster24& source, const Raster24& dest, std::int32_t threshold);

}  // namespace effects
