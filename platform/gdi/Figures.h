// Convex figures given row by row: rectangles, ellipses and rounded
// rectangles inscribed in a box of whole pixels. Their one-pixel outline is
// the figure's own edge pixels, so outline and fill always meet exactly and a
// figure of any size costs only its visible rows.
#pragma once

#include <cstdint>

#include "platform/gdi/Lines.h"
#include "platform/gdi/SpanSet.h"

namespace gdi {

// A box of pixels, both corners included.
struct PixelBox {
    std::int64_t x0, y0, x1, y1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    PointD centre() const { return {(x0 + x1) / 2.0, (y0 + y1) / 2.0}; }
};

class Figure {
public:
    explicit Figure(PixelBox box) : box_(box) {}
    virtual ~Figure() = default;

    const PixelBox& box() const { return box_; }
    // The pixels l..r of row y; false when the row holds none.
    virtual bool row(std::int64_t y, std::int64_t& l, std::int64_t& r) const = 0;

    // Every pixel of the figure.
    void pixels(SpanSet& out) const;
    // The pixels with a side on the outside (a thin, closed outline), and the rest.
    void split(SpanSet& edge, SpanSet* interior) const;

protected:
    PixelBox box_;
};

class BoxFigure final : public Figure {
public:
    using Figure::Figure;
    bool row(std::int64_t y, std::int64_t& l, std::int64_t& r) const override;
};

// The ellipse whose outer edge touches the four sides of the box: a pixel is
// in when its centre lies inside the ellipse through the box's outer edges.
class EllipseFigure final : public Figure {
public:
    using Figure::Figure;
    bool row(std::int64_t y, std::int64_t& l, std::int64_t& r) const override;
};

// A box whose corners are rounded by an ellipse of cornerWidth × cornerHeight pixels.
class RoundRectFigure final : public Figure {
public:
    RoundRectFigure(PixelBox box, std::int64_t cornerWidth, std::int64_t cornerHeight);
    bool row(std::int64_t y, std::int64_t& l, std::int64_t& r) const override;

private:
    EllipseFigure corner_;
    std::int64_t cornerRows_;
};

}  // namespace gdi
