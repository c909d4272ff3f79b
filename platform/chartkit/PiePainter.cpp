#include "platform/chartkit/PiePainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/chartkit/ChartDrawing.h"
#include "platform/chartkit/ChartPalette.h"
#include "platform/chartkit/MarkPainter.h"

namespace chartkit {

namespace {

constexpr double kTilt = 0.6;          // a circled pie in 3-D: height over width of the disc
constexpr double kDepthShare = 0.1;    // the rim's height, of the pie's smaller side
constexpr double kStepDegrees = 2;     // arcs are drawn as polygons of this step
constexpr int kArm = 10;               // a mark's arm, pixels
constexpr double kRimShade = -0.35;    // the rim is darker than the top

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

struct Slice {
    int index;
    double start, sweep;  // degrees, counter-clockwise
    double cx, cy;        // its centre (moved when pulled out)
    TColor color;
    double mid() const { return start + sweep / 2; }
};

struct Disc {
    double rx, ry;  // radii of the top
    int depth;      // rim height (0 in 2-D)
};

// The point of the disc's top edge at `degrees`, about (cx, cy).
PointF rim(const Disc& d, double cx, double cy, double degrees) {
    const double a = radians(degrees);
    return {cx + d.rx * std::cos(a), cy - d.ry * std::sin(a)};
}

std::vector<PointF> arc(const Disc& d, double cx, double cy, double from, double sweep) {
    const int steps = std::max(1, static_cast<int>(std::ceil(sweep / kStepDegrees)));
    std::vector<PointF> points;
    points.reserve(static_cast<std::size_t>(steps) + 2);
    for (int i = 0; i <= steps; ++i) points.push_back(rim(d, cx, cy, from + sweep * i / steps));
    return points;
}

std::vector<PointF> sliceOutline(const Disc& d, const Slice& s, double dy = 0) {
    std::vector<PointF> points = arc(d, s.cx, s.cy + dy, s.start, s.sweep);
    // A whole pie is a disc; a slice closes at the centre.
    if (s.sweep < 360) points.insert(points.begin(), PointF{s.cx, s.cy + dy});
    return points;
}

// The rim of a slice in 3-D: the solid the slice sweeps down to the depth, in
// a darker shade. A slice is swept in parts of at most a quarter turn, each
// convex; the top drawn later covers what lies under it.
void paintRim(gdi::TCanvas& canvas, const Disc& d, const Slice& s) {
    useNoPen(canvas);
    useBrush(canvas, shade(s.color, kRimShade));
    const int parts = std::max(1, static_cast<int>(std::ceil(s.sweep / 90)));
    for (int i = 0; i < parts; ++i) {
        Slice part = s;
        part.start = s.start + s.sweep * i / parts;
        part.sweep = s.sweep / parts;
        std::vector<PointF> wedge = arc(d, s.cx, s.cy, part.start, part.sweep);
        wedge.push_back({s.cx, s.cy});
        polygon(canvas, swept(wedge, 0, d.depth));
    }
}

void outlineRim(gdi::TCanvas& canvas, const Disc& d, const Slice& s) {
    usePen(canvas, 0);
    useNoBrush(canvas);
    // Walk the slice's arc in small steps; the front half (below the centre line) shows.
    const int steps = std::max(1, static_cast<int>(std::ceil(s.sweep / kStepDegrees)));
    std::vector<PointF> run;
    auto flush = [&] {
        if (run.size() >= 2) polyline(canvas, run);
        run.clear();
    };
    for (int i = 0; i <= steps; ++i) {
        const double a = s.start + s.sweep * i / steps;
        if (std::sin(radians(a)) <= 1e-9) {
            PointF p = rim(d, s.cx, s.cy, a);
            run.push_back({p.x, p.y + d.depth});
        } else {
            flush();
        }
    }
    flush();
    // Vertical edges where the slice's sides meet the front of the rim.
    auto edge = [&](double a) {
        if (std::sin(radians(a)) > 1e-9) return;
        const PointF p = rim(d, s.cx, s.cy, a);
        line(canvas, p.x, p.y, p.x, p.y + d.depth);
    };
    edge(s.start);
    edge(s.start + s.sweep);
    // The disc's leftmost and rightmost points, where they fall within the slice.
    for (double turn : {180.0, 360.0, 540.0, 720.0})
        if (turn > s.start && turn < s.start + s.sweep) edge(turn);
}

// The disc of the pie: as large as the cell allows with every mark beside
// its slice inside the cell, but never smaller than a third of the cell; its
// height over width kept between kFlattest and kTallest (a circle when
// circled), so long marks never squeeze it into a sliver.
constexpr double kFlattest2D = 2.0 / 3, kTallest2D = 1.5, kFlattest3D = 0.45, kTallest3D = 1.0;

Disc discAt(double scale, double w, double h, bool circled, bool view3D, double shrink) {
    double rx = scale * w / 2, ry = scale * h / 2;
    Disc d{};
    if (view3D) {
        d.depth = static_cast<int>(std::lround(std::min(2 * rx, 2 * ry) * kDepthShare));
        ry = std::max(1.0, ry - d.depth / 2.0);
    }
    const double flattest = circled ? (view3D ? kTilt : 1.0) : (view3D ? kFlattest3D : kFlattest2D);
    const double tallest = circled ? (view3D ? kTilt : 1.0) : (view3D ? kTallest3D : kTallest2D);
    if (ry > rx * tallest) ry = rx * tallest;
    if (ry < rx * flattest) rx = ry / flattest;
    d.rx = rx / shrink;
    d.ry = ry / shrink;
    d.depth = static_cast<int>(d.depth / shrink);
    return d;
}

struct Layout {
    Disc disc;
    double cx, cy;  // the centre of the disc's top
};

Layout fitDisc(const TPieSeries& series, const gdi::Rect& cell, const std::vector<gdi::Size>& boxes, bool view3D) {
    const double w = double(cell.width()) - 4, h = double(cell.height()) - 4;
    const int exploded = series.explodedIndex();
    const double explode = exploded >= 0 ? std::max(0.0, series.explodeBiggest() / 100.0) : 0.0;
    const double shrink = 1 + explode;  // the pulled-out slice stays inside too
    double total = 0;
    for (int i = 0; i < series.count(); ++i)
        if (std::isfinite(series.point(i).y)) total += std::fabs(series.point(i).y);
    // How far the pie with its marks reaches left, right, up and down from
    // the centre of its top, at this scale.
    struct Reach {
        double left, right, up, down;
    };
    auto reach = [&](const Disc& d) {
        Reach r{d.rx, d.rx, d.ry, d.ry + d.depth};
        double start = series.rotationAngle();
        for (int i = 0; i < series.count(); ++i) {
            const double v = series.point(i).y;
            const double sweep = std::isfinite(v) ? 360 * std::fabs(v) / total : 0;
            const double mid = radians(start + sweep / 2);
            start += sweep;
            const gdi::Size box = boxes[static_cast<std::size_t>(i)];
            if (sweep <= 0 || box.cx <= 0) continue;
            const double dx = std::cos(mid), dy = -std::sin(mid);
            const double out = 1 + (i == exploded ? explode : 0);
            const double ax = d.rx * out * dx + kArm * dx;
            const double ay = d.ry * out * dy + d.depth * std::max(0.0, dy) + kArm * dy;
            const double left = dx > 0.3 ? ax : dx < -0.3 ? ax - box.cx : ax - box.cx / 2.0;
            const double top = dy > 0.3 ? ay : dy < -0.3 ? ay - box.cy : ay - box.cy / 2.0;
            r.left = std::max(r.left, -left);
            r.right = std::max(r.right, left + box.cx);
            r.up = std::max(r.up, -top);
            r.down = std::max(r.down, top + box.cy);
        }
        return r;
    };
    auto fits = [&](double scale) {
        const Reach r = reach(discAt(scale, w, h, series.circled(), view3D, shrink));
        return r.left + r.right <= w && r.up + r.down <= h;
    };
    double scale = 1;
    if (!fits(scale)) {
        double lo = 1.0 / 3, hi = 1.0;
        for (int step = 0; step < 16; ++step) {
            const double mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        scale = lo;
    }
    // The centre where the room left over is shared equally on both sides.
    const Disc d = discAt(scale, w, h, series.circled(), view3D, shrink);
    const Reach r = reach(d);
    const double left = double(cell.left) + 2, top = double(cell.top) + 2;
    const double cx = r.left + r.right <= w ? left + r.left + (w - r.left - r.right) / 2 : left + w / 2;
    const double cy = r.up + r.down <= h ? top + r.up + (h - r.up - r.down) / 2 : top + (h - d.depth) / 2;
    return {d, cx, cy};
}

}  // namespace

void paintPie(gdi::TCanvas& canvas, const TPieSeries& series, const gdi::Rect& cell, MarkPainter& marks,
              bool view3D, std::uint8_t legendStyle) {
    const int n = series.count();
    double total = 0;
    for (int i = 0; i < n; ++i)
        if (std::isfinite(series.point(i).y)) total += std::fabs(series.point(i).y);
    if (n == 0 || !(total > 0) || !std::isfinite(total) || cell.width() < 4 || cell.height() < 4) return;

    std::vector<std::string> texts(static_cast<std::size_t>(n));
    std::vector<gdi::Size> boxes(static_cast<std::size_t>(n));
    if (series.marksVisible())
        for (int i = 0; i < n; ++i) {
            texts[i] = series.markText(i, legendStyle);
            boxes[i] = marks.boxSize(texts[i]);
        }
    const Layout layout = fitDisc(series, cell, boxes, view3D);
    const Disc& disc = layout.disc;
    const int exploded = series.explodedIndex();
    const double explode = exploded >= 0 ? series.explodeBiggest() / 100.0 : 0.0;
    const double cx = layout.cx, cy = layout.cy;

    std::vector<Slice> slices;
    double start = series.rotationAngle();
    for (int i = 0; i < n; ++i) {
        const double v = series.point(i).y;
        const double sweep = std::isfinite(v) ? 360 * std::fabs(v) / total : 0;
        Slice s{i, start, sweep, cx, cy, series.pointColor(i)};
        if (i == exploded) {
            const double a = radians(s.mid());
            s.cx += explode * disc.rx * std::cos(a);
            s.cy -= explode * disc.ry * std::sin(a);
        }
        if (sweep > 0) slices.push_back(s);
        start += sweep;
    }

    // Back slices first, so the ones in front cover them.
    std::vector<Slice> order = slices;
    std::stable_sort(order.begin(), order.end(), [](const Slice& a, const Slice& b) {
        return std::sin(radians(a.mid())) > std::sin(radians(b.mid()));
    });
    if (disc.depth > 0)
        for (const Slice& s : order) paintRim(canvas, disc, s);
    for (const Slice& s : order) {
        usePen(canvas, 0);
        useBrush(canvas, s.color);
        polygon(canvas, sliceOutline(disc, s));
    }
    if (disc.depth > 0)
        for (const Slice& s : order) outlineRim(canvas, disc, s);

    if (!series.marksVisible()) return;
    for (const Slice& s : slices) {
        const double a = radians(s.mid());
        const double dx = std::cos(a), dy = -std::sin(a);
        PointF edge = rim(disc, s.cx, s.cy, s.mid());
        edge.y += disc.depth * std::max(0.0, dy);  // front slices: from the rim's lower part
        marks.add(texts[s.index], edge, {edge.x + kArm * dx, edge.y + kArm * dy}, dx, dy);
    }
}

}  // namespace chartkit
