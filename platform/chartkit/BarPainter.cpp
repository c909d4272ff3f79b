#include "platform/chartkit/BarPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/chartkit/ChartDrawing.h"
#include "platform/chartkit/ChartPalette.h"
#include "platform/chartkit/MarkPainter.h"

namespace chartkit {

namespace {

// In 3-D a bar stands in the middle of the floor: from a fifth of the depth
// to four fifths.
constexpr double kFrontZ = 0.2, kBackZ = 0.8;
constexpr double kTopShade = 0.25, kSideShade = -0.3, kGradientShade = 0.6;
constexpr int kArm = 5;

// One bar as drawn: its front face (left..right, value end and base end on
// screen) and how deep it is.
struct Bar {
    double left, right;
    double top, bottom;  // screen rows of the face: top < bottom
    double valueY, baseY;
    double depth;        // 0 in 2-D
    TColor color;
    double sideEnd = 1e300;  // a box's right face shows left of here only: further right a later bar hides it
    bool up() const { return valueY <= baseY; }
    double centre() const { return (left + right) / 2; }
};

void outlinedPolygon(gdi::TCanvas& canvas, const std::vector<PointF>& points, TColor fill) {
    usePen(canvas, 0);
    useBrush(canvas, fill);
    polygon(canvas, points);
}

// The top and right faces of a box bar.
void boxFaces(gdi::TCanvas& canvas, const Bar& b) {
    if (b.depth <= 0) return;
    const double d = b.depth, shown = std::min(d, b.sideEnd - b.right);
    if (shown >= 0.5)
        outlinedPolygon(canvas, {{b.right, b.top}, {b.right + shown, b.top - shown}, {b.right + shown, b.bottom - shown},
                                 {b.right, b.bottom}},
                        shade(b.color, kSideShade));
    outlinedPolygon(canvas, {{b.left, b.top}, {b.left + d, b.top - d}, {b.right + d, b.top - d}, {b.right, b.top}},
                    shade(b.color, kTopShade));
}

void rectangleBar(gdi::TCanvas& canvas, const Bar& b) {
    boxFaces(canvas, b);
    // The front face: the framed rectangle the polygon through its corners
    // would be, drawn as a rectangle (thousands of bars are common).
    usePen(canvas, 0);
    useBrush(canvas, b.color);
    const gdi::Point a = rounded({b.left, b.top}), c = rounded({b.right, b.bottom});
    canvas.rectangle(a.x, a.y, c.x + 1, c.y + 1);
}

void gradientBar(gdi::TCanvas& canvas, const Bar& b) {
    boxFaces(canvas, b);
    // Full colour at the value's end, fading toward the base.
    const int top = static_cast<int>(std::lround(b.top)), bottom = static_cast<int>(std::lround(b.bottom));
    const int left = static_cast<int>(std::lround(b.left)), right = static_cast<int>(std::lround(b.right));
    const int rows = std::max(1, bottom - top);
    useNoPen(canvas);
    for (int y = top; y < bottom; ++y) {
        const double t = double(y - top) / rows;
        const double fromValue = b.up() ? t : 1 - t;
        useBrush(canvas, shade(b.color, kGradientShade * fromValue));
        canvas.fillRect({left, y, right, y + 1});
    }
    usePen(canvas, 0);
    useNoBrush(canvas);
    canvas.rectangle(left, top, right + 1, bottom + 1);
}

// A pyramid standing on its base at `baseY` with its apex at `apexY`.
void pyramidBar(gdi::TCanvas& canvas, const Bar& b, double baseY, double apexY) {
    const double d = b.depth;
    const PointF apex{b.centre() + d / 2, apexY - d / 2};
    if (d > 0)
        outlinedPolygon(canvas, {{b.right, baseY}, {b.right + d, baseY - d}, apex}, shade(b.color, kSideShade));
    outlinedPolygon(canvas, {{b.left, baseY}, {b.right, baseY}, apex}, b.color);
    // Seen from above, a base that lies above the apex shows.
    if (d > 0 && baseY < apexY)
        outlinedPolygon(canvas, {{b.left, baseY}, {b.left + d, baseY - d}, {b.right + d, baseY - d}, {b.right, baseY}},
                        shade(b.color, kTopShade));
}

void cylinderBar(gdi::TCanvas& canvas, const Bar& b) {
    // The caps: as deep as the bar, but never taller than half their width.
    const double rx = (b.right - b.left) / 2, ry = std::min(b.depth / 2, rx / 2);
    const double cx = b.centre() + b.depth / 2;  // the axis stands half way back
    const double top = b.top - b.depth / 2, bottom = b.bottom - b.depth / 2;
    // The body: columns shaded as light falling from the left would.
    const int left = static_cast<int>(std::lround(cx - rx)), right = static_cast<int>(std::lround(cx + rx));
    if (ry > 0) {
        usePen(canvas, 0);
        useBrush(canvas, shade(b.color, kSideShade));
        canvas.ellipse(left, static_cast<int>(std::lround(bottom - ry)), right + 1,
                       static_cast<int>(std::lround(bottom + ry)) + 1);
    }
    useNoPen(canvas);
    const int width = std::max(1, right - left);
    for (int x = left; x < right; ++x) {
        const double t = double(x - left) / width;
        useBrush(canvas, shade(b.color, 0.3 - 1.2 * (t - 0.35) * (t - 0.35)));
        canvas.fillRect({x, static_cast<int>(std::lround(top)), x + 1, static_cast<int>(std::lround(bottom)) + 1});
    }
    usePen(canvas, 0);
    line(canvas, left, top, left, bottom);
    line(canvas, right, top, right, bottom);
    if (ry > 0) {
        useBrush(canvas, shade(b.color, kTopShade));
        canvas.ellipse(left, static_cast<int>(std::lround(top - ry)), right + 1, static_cast<int>(std::lround(top + ry)) + 1);
    } else {
        line(canvas, left, top, right + 1, top);
        line(canvas, left, bottom, right + 1, bottom);
    }
}

void ellipseBar(gdi::TCanvas& canvas, const Bar& b) {
    const double d = b.depth / 2;
    auto box = [&](double k) {
        return gdi::Rect{static_cast<int>(std::lround(b.left + k)), static_cast<int>(std::lround(b.top - k)),
                         static_cast<int>(std::lround(b.right + k)) + 1, static_cast<int>(std::lround(b.bottom - k)) + 1};
    };
    auto ellipse = [&](const gdi::Rect& r) { canvas.ellipse(r.left, r.top, r.right, r.bottom); };
    usePen(canvas, 0);
    if (d > 0) {
        useBrush(canvas, shade(b.color, kSideShade));
        ellipse(box(d));
    }
    useBrush(canvas, b.color);
    ellipse(box(0));
}

// An arrow along the bar, its head at the value's end.
void arrowBar(gdi::TCanvas& canvas, const Bar& b) {
    const double width = b.right - b.left, length = std::fabs(b.valueY - b.baseY);
    const double head = std::min(length / 2, width * 0.6), toward = b.up() ? 1 : -1;
    const double shaftL = b.centre() - width / 4, shaftR = b.centre() + width / 4;
    const double neck = b.valueY + toward * head;
    const std::vector<PointF> arrow = {{shaftL, b.baseY}, {shaftL, neck}, {b.left, neck}, {b.centre(), b.valueY},
                                       {b.right, neck},   {shaftR, neck}, {shaftR, b.baseY}};
    if (b.depth > 0) {
        // The solid behind: the shaft and the head, each swept back on its own.
        useNoPen(canvas);
        useBrush(canvas, shade(b.color, kSideShade));
        polygon(canvas, swept({arrow[0], arrow[1], arrow[5], arrow[6]}, b.depth, -b.depth));
        polygon(canvas, swept({arrow[2], arrow[3], arrow[4]}, b.depth, -b.depth));
    }
    outlinedPolygon(canvas, arrow, b.color);
}

void paintBar(gdi::TCanvas& canvas, const Bar& b, std::uint8_t style) {
    switch (style) {
        case bsPyramid: return pyramidBar(canvas, b, b.baseY, b.valueY);
        case bsInvPyramid: return pyramidBar(canvas, b, b.valueY, b.baseY);
        case bsCilinder: return cylinderBar(canvas, b);
        case bsEllipse: return ellipseBar(canvas, b);
        case bsArrow: return arrowBar(canvas, b);
        case bsRectGradient: return gradientBar(canvas, b);
        default: return rectangleBar(canvas, b);
    }
}

double clampTo(double v, double a, double b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

}  // namespace

void paintBars(gdi::TCanvas& canvas, const PlotFrame& frame, const std::vector<const TBarSeries*>& bars,
               MarkPainter& marks, std::uint8_t legendStyle) {
    if (bars.empty() || frame.empty()) return;
    const gdi::Rect& f = frame.front();
    const double slot = frame.slotPixels();
    const double z0 = frame.depth() * kFrontZ, zDepth = frame.depth() * (kBackZ - kFrontZ);
    // The bars of one X value stand side by side, the group centred on it.
    double groupWidth = 0;
    for (const TBarSeries* s : bars) groupWidth += slot * s->barWidthPercent() / 100 / double(bars.size());
    // Bars are cut where the plot ends.
    const double topLimit = f.top, bottomLimit = f.bottom;

    double offset = -groupWidth / 2;
    struct Placed {
        Bar bar;
        bool painted;
        int index;
    };
    std::vector<Placed> placed;
    for (const TBarSeries* s : bars) {
        const double width = slot * s->barWidthPercent() / 100 / double(bars.size());
        placed.clear();
        for (int i = 0; i < s->count(); ++i) {
            const SeriesPoint& p = s->point(i);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !frame.showsX(p.x)) continue;
            const double cx = frame.xPixel(p.x);
            double left = cx + offset, right = left + width;
            left = std::max(left, double(f.left));
            right = std::min(right, double(f.right));
            if (right - left < 1) right = left + 1;
            if (left >= f.right) continue;
            const double valueY = clampTo(frame.yPixel(p.y), topLimit, bottomLimit);
            const double baseY = clampTo(frame.yPixel(0), topLimit, bottomLimit);
            const Bar b{left + z0, right + z0, std::min(valueY, baseY) - z0, std::max(valueY, baseY) - z0,
                        valueY - z0, baseY - z0, zDepth, s->pointColor(i)};
            // A bar too short to see is not drawn, but its mark still is: a
            // month of no sales shows its "0" at the axis.
            placed.push_back({b, std::fabs(valueY - baseY) >= 0.5, i});
        }
        // A bar's right face lies behind any later bar of the series, standing
        // within the depth on the same base, that rises above the face's slant:
        // only the strip before the first such bar shows. Thousands of bars
        // then cost their fronts, not their depth.
        for (std::size_t k = 0; k < placed.size(); ++k) {
            Bar& a = placed[k].bar;
            if (a.depth <= 0 || !a.up()) continue;
            for (std::size_t j = k + 1; j < placed.size(); ++j) {
                const Bar& c = placed[j].bar;
                const double offset = c.left - a.right;
                if (offset >= a.depth) break;
                if (placed[j].painted && c.up() && c.baseY == a.baseY && c.depth == a.depth && c.left >= a.left &&
                    c.top <= a.top - std::max(0.0, offset)) {
                    a.sideEnd = std::max(c.left, a.right);
                    break;
                }
            }
        }
        for (const Placed& pb : placed) {
            const Bar& b = pb.bar;
            if (pb.painted) paintBar(canvas, b, s->barStyle());
            const SeriesPoint& p = s->point(pb.index);
            if (s->marksVisible() && frame.showsValue(p.y)) {
                const PointF top{b.centre() + zDepth / 2, b.valueY - zDepth / 2};
                const double dy = b.up() ? -1 : 1;
                marks.add(s->markText(pb.index, legendStyle), top, {top.x, top.y + kArm * dy}, 0, dy);
            }
        }
        offset += width;
    }
}

}  // namespace chartkit
