#include "platform/gdi/Figures.h"

#include <algorithm>
#include <cmath>

namespace gdi {

void Figure::pixels(SpanSet& out) const {
    const std::int64_t top = std::max<std::int64_t>(box_.y0, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box_.y1, out.height() - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::int64_t l, r;
        if (row(y, l, r)) out.add(y, l, r + 1);
    }
}

void Figure::split(SpanSet& edge, SpanSet* interior) const {
    const std::int64_t top = std::max<std::int64_t>(box_.y0, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box_.y1, edge.height() - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::int64_t l, r, lu, ru, ld, rd;
        if (!row(y, l, r)) continue;
        if (!row(y - 1, lu, ru) || !row(y + 1, ld, rd)) {
            edge.add(y, l, r + 1);  // top or bottom row: all of it is edge
            continue;
        }
        // A pixel is edge when its neighbour to the side, above or below is
        // outside: from the row's end up to where both neighbouring rows begin.
        const std::int64_t leftEnd = std::max(l, std::max(lu, ld) - 1);
        const std::int64_t rightStart = std::min(r, std::min(ru, rd) + 1);
        if (leftEnd + 1 >= rightStart) {
            edge.add(y, l, r + 1);
            continue;
        }
        edge.add(y, l, leftEnd + 1);
        edge.add(y, rightStart, r + 1);
        if (interior) interior->add(y, leftEnd + 1, rightStart);
    }
}

bool BoxFigure::row(std::int64_t y, std::int64_t& l, std::int64_t& r) const {
    if (y < box_.y0 || y > box_.y1) return false;
    l = box_.x0;
    r = box_.x1;
    return true;
}

bool EllipseFigure::row(std::int64_t y, std::int64_t& l, std::int64_t& r) const {
    if (y < box_.y0 || y > box_.y1) return false;
    using ld = long double;
    const ld cx = (ld(box_.x0) + ld(box_.x1)) / 2, cy = (ld(box_.y0) + ld(box_.y1)) / 2;
    const ld a = (ld(box_.x1) - ld(box_.x0)) / 2 + 0.5L, b = (ld(box_.y1) - ld(box_.y0)) / 2 + 0.5L;
    const ld t = (ld(y) - cy) / b;
    const ld h = a * std::sqrt(std::max<ld>(0, 1 - t * t));
    l = std::int64_t(std::floor(cx - h)) + 1;
    r = std::int64_t(std::ceil(cx + h)) - 1;
    if (l > r) {
        // A row so close to the tip that no centre is inside: keep the middle
        // pixel(s), so that the figure still reaches the box's edge.
        l = std::int64_t(std::floor(cx));
        r = std::int64_t(std::ceil(cx));
    }
    return true;
}

RoundRectFigure::RoundRectFigure(PixelBox box, std::int64_t cornerWidth, std::int64_t cornerHeight)
    : Figure(box),
      corner_(PixelBox{box.x0, box.y0, box.x0 + std::max<std::int64_t>(cornerWidth, 1) - 1,
                       box.y0 + std::max<std::int64_t>(cornerHeight, 1) - 1}),
      cornerRows_(cornerWidth >= 2 && cornerHeight >= 2 ? cornerHeight / 2 : 0) {}

bool RoundRectFigure::row(std::int64_t y, std::int64_t& l, std::int64_t& r) const {
    if (y < box_.y0 || y > box_.y1) return false;
    const std::int64_t k = std::min(y - box_.y0, box_.y1 - y);
    if (k >= cornerRows_) {
        l = box_.x0;
        r = box_.x1;
        return true;
    }
    // The corner ellipse's own row k gives the left end; the right end mirrors it.
    std::int64_t cl, cr;
    corner_.row(box_.y0 + k, cl, cr);
    l = cl;
    r = box_.x1 - (cl - box_.x0);
    return true;
}

}  // namespace gdi
