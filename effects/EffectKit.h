// The effects and the resampler on the Image raster: the named effects of
// the Effect command and the resampling of the Resize command. Routines that
// address pixels set the raster to 24 bits per pixel first; the canvas ones
// (spray, the texturings, the Mandelbrot mask) keep its format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "effects/ResampleFilter.h"
#include "platform/gdi/TBitmap.h"

namespace effects {

// Runs the effect whose name equals `name` with its ASCII letters lowered
// ("contrast", "mosaic", "turnright", ...), with the parameters of the
// Effect command (defaults 10 and 0). An unknown name does nothing.
void applyEffect(gdi::TBitmap& raster, std::string_view name, std::int32_t param1, std::int32_t param2);

// The name as the effect table compares it: only A to Z lowered, nothing trimmed.
std::string effectKey(std::string_view name);

// The filter of a Resize method number 0 to 6; none for any other value
// (negative ones included, read as unsigned).
std::optional<ResampleFilter> filterOfMethod(std::int32_t method);

// Resamples source into dest, whose size is already the target size.
// Throws "Source bitmap too small" for a source without pixels, before
// anything changes; then sets source and dest to 24 bits per pixel.
void resampleBitmap(gdi::TBitmap& source, gdi::TBitmap& dest, ResampleFilter filter, float halfWidth);

// The source resampled to width × height (each 0 or more) into dest, which
// becomes a new 24-bit bitmap of that size, made once and written whole. A
// 24-bit source is read where it lies, any other through a 24-bit copy. dest
// carries what the source would keep when set to 24 bits: its transparent
// colour, and for a 24-bit source its colour table and header flag. Throws
// "Source bitmap too small" for a source without pixels and "Out of system
// resources" when memory cannot be had, dest left as it was either way.
void resampleTo(const gdi::TBitmap& source, gdi::TBitmap& dest, int width, int height, ResampleFilter filter,
                float halfWidth);

// The single routines, for callers that pick one directly.
void sprayBitmap(gdi::TBitmap& raster, std::int32_t radius);
void texturize(gdi::TBitmap& raster, std::int32_t tileLimit, bool overlap);
void maskOval(gdi::TBitmap& raster, gdi::TColor colour);
void maskMandelbrot(gdi::TBitmap& raster, std::int32_t threshold);
// Sets source to 24 bits and dest to the turned size and 24 bits.
void turnBitmap(gdi::TBitmap& source, gdi::TBitmap& dest, bool right);

}  // namespace effects
