// Polygon interiors by the alternate (even-odd) rule: a pixel belongs to the
// polygon when its centre does, with points on a left or top edge counted in
// and points on a right or bottom edge left out, so that polygons sharing an
// edge never share a pixel.
#pragma once

#include <span>

#include "platform/gdi/Lines.h"
#include "platform/gdi/SpanSet.h"

namespace gdi {

void fillAlternate(std::span<const PointD> polygon, SpanSet& out);

}  // namespace gdi
