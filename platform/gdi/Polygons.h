// Polygon interiors by the alternate (even-odd) rule: a pixel belongs to the
// polygon when its centre does, with points on a left or top edge counted in
// and points on a right or bottom edge left out, so that polygons sharing an
// edge never share a pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/gdi/Lines.h"
#include "platform/gdi/SpanSet.h"

namespace gdi {

void fillAlternate(std::span<const PointD> polygon, SpanSet& out);

// The same pixels handed out as they are found: row by row from the top, the
// runs of a row from the left, none touching another and none below row 0 or
// at or beyond `height`; columns may run from -1 to `width`.
void alternateRuns(std::span<const PointD> polygon, int width, int height,
                   const std::function<void(int y, std::int64_t x0, std::int64_t x1)>& run);

}  // namespace gdi
