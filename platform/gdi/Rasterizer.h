// The drawing interface's shapes, built from runs of pixels and painted into
// a bitmap: lines, polylines, polygons, rectangles, ellipses, arcs, chords,
// pies, rounded rectangles and Bezier curves. Coordinates may lie anywhere in
// the 32-bit range; only the visible part of a shape costs time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/Figures.h"
#include "platform/gdi/Lines.h"
#include "platform/gdi/PixelSurface.h"

namespace gdi {

// How outlines are drawn.
struct Stroke {
    Paint paint;
    // 0 or 1: a one-pixel pen that leaves out the end of each line; wider
    // pens have round ends and joins and draw solid.
    int width = 1;
    DashPattern dashes;        // one-pixel pens only; empty: solid
    bool insideFrame = false;  // wide outlines of boxed figures stay inside the box
    bool opaqueGaps = false;   // dash gaps painted with `gap`
    Paint gap;
};

enum class ArcKind { Arc, Chord, Pie };

// The box (x1, y1)-(x2, y2) of the drawing calls: corners in any order, the
// right column and bottom row left out.
struct CallBox {
    std::int64_t x1, y1, x2, y2;
};

class Rasterizer {
public:
    explicit Rasterizer(PixelSurface& surface) : surface_(surface) {}

    // pen == nullptr: no outline; brush == nullptr: no fill.
    void polyline(std::span<const Point64> points, const Stroke& pen, bool closed = false);
    void polygon(std::span<const Point64> points, const Stroke* pen, const Paint* brush);
    void polyBezier(std::span<const Point64> points, const Stroke& pen);
    void rectangle(CallBox box, const Stroke* pen, const Paint* brush);
    void ellipse(CallBox box, const Stroke* pen, const Paint* brush);
    void roundRect(CallBox box, std::int64_t cornerWidth, std::int64_t cornerHeight, const Stroke* pen,
                   const Paint* brush);
    // The part of the ellipse from the ray through `start` counter-clockwise
    // to the ray through `end` (rays from the box's centre).
    void arc(ArcKind kind, CallBox box, Point64 start, Point64 end, const Stroke* pen, const Paint* brush);

    // Paints the box (corners in any order, right and bottom excluded) without an outline.
    void fillRect(CallBox box, const Paint& paint);
    // Fills a polygon of any corners by the alternate rule.
    void fillPolygon(std::span<const PointD> polygon, const Paint& paint);
    void paint(const SpanSet& spans, const Paint& paint);

private:
    SpanSet spans() const { return SpanSet(surface_.width(), surface_.height()); }
    Outline outline() const { return Outline(surface_.width(), surface_.height()); }
    void paintFigure(SpanSet& fill, const Paint* brush, Outline& outline, const Stroke* pen);
    // Paints the figure's edge with `edge` and the rest with `brush`; without
    // an edge paint, all of it with `brush`. Either may be null.
    void paintRows(const Figure& figure, const Paint* edge, const Paint* brush);
    void paintBox(const PixelBox& box, const Paint* edge, const Paint* brush);
    void figure(const Figure& cosmetic, const Figure& wide, const Figure& unlined,
                const std::vector<PointD>& widePath, const Stroke* pen, const Paint* brush);

    PixelSurface& surface_;
};

}  // namespace gdi
