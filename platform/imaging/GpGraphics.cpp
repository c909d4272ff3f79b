/*
 * Draws images, outlines and text into pixel images through cairo. Images store straight colours
 * while cairo wants them multiplied by alpha, so pixels with alpha are converted on the way in and
 * back on the way out. The drawImageRect functions do this around a single paint call; a
 * GpGraphics does it once for its whole life, in fromImage and in its destructor, unless the image
 * has no alpha and is drawn on directly. Outlines are limited to the neighbourhood of the image
 * before cairo sees them, because its coordinates have a small range. Text comes already placed
 * from GpFont::layout.
 */
#include "platform/imaging/GpGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>
#include <memory>
#include <new>

namespace imaging {

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// cairo keeps colour multiplied by alpha.
std::uint32_t premultiply(std::uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    // The division rounds down, so no channel exceeds alpha, as cairo requires: 0x80FF0000 becomes
    // 0x80800000.
    const unsigned r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Reverses premultiply with rounding, but not exactly: at alpha 64 a red of 102 is stored as 25
// and comes back as 100. A pixel that was not drawn on is best left unwritten for that reason.
std::uint32_t unpremultiply(std::uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 255 || a == 0) return a == 0 ? 0 : p;
    // The limit matters for a channel larger than its alpha, which would otherwise spill into the
    // next channel.
    auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

Surface makeSurface(int width, int height) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // cairo reports failure through an error surface, not a null pointer. It becomes bad_alloc
    // here, which the callers turn into OutOfMemory.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    return s;
}

// The stride is in bytes and may exceed the width, so the row is found in bytes before the cast to
// pixels.
std::uint32_t* surfaceRow(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            std::ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

Surface surfaceOf(const GpBitmap& image) {
    Surface s = makeSurface(image.width(), image.height());
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // without the latter it may go on using stale contents.
    cairo_surface_flush(s.get());
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* d = surfaceRow(s.get(), y);
        const std::uint32_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x) d[x] = premultiply(src[x]);
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Expects a source that is not empty and finite, non-zero sizes, since a scale of 0 cannot be
// inverted and would put the context into an error state.
void paint(cairo_surface_t* target, const GpBitmap& source, double x, double y, double w, double h) {
    Surface src = surfaceOf(source);
    Context cr(cairo_create(target));
    cairo_translate(cr.get(), x, y);
    // A negative size gives a negative scale and so a mirror image: a source 10 wide drawn at x =
    // 50 with w = -20 has scale -2 and covers 30 to 50.
    cairo_scale(cr.get(), w / source.width(), h / source.height());
    cairo_set_source_surface(cr.get(), src.get(), 0, 0);
    // Scaled edges take the edge pixels rather than fading into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr.get(), 0, 0, source.width(), source.height());
    cairo_fill(cr.get());
    cairo_surface_flush(target);
}

bool nothingToDraw(double w, double h) { return w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h); }

}  // namespace

Status clearImage(GpBitmap& target, std::uint32_t argb) {
    // Pixels are replaced, not blended, so argb goes in as straight colour and cairo is not
    // needed.
    for (int y = 0; y < target.height(); ++y) std::fill_n(target.row(y), target.width(), argb);
    return Ok;
}

Status drawImageRect(GpBitmap& target, const GpBitmap& source, double x, double y, double w, double h) {
    // Tested before the size, so an empty source is an error even when the rectangle would draw
    // nothing.
    if (source.empty()) return InvalidParameter;
    if (nothingToDraw(w, h) || target.empty()) return Ok;
    try {
        // Target and source are both copied before any pixel is written back, so an image can be
        // drawn into itself, and running out of memory leaves the target as it was.
        Surface dst = surfaceOf(target);
        paint(dst.get(), source, x, y, w, h);
        for (int row = 0; row < target.height(); ++row) {
            const std::uint32_t* s = surfaceRow(dst.get(), row);
            std::uint32_t* d = target.row(row);
            for (int col = 0; col < target.width(); ++col) d[col] = unpremultiply(s[col]);
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return Ok;
}

Status drawImageRect(gdi::TBitmap& target, const GpBitmap& source, double x, double y, double w, double h) {
    if (source.empty()) return InvalidParameter;
    if (nothingToDraw(w, h) || target.empty()) return Ok;
    try {
        Surface dst = makeSurface(target.width(), target.height());
        for (int row = 0; row < target.height(); ++row) {
            std::uint32_t* d = surfaceRow(dst.get(), row);
            for (int col = 0; col < target.width(); ++col) {
                const std::uint32_t c = std::uint32_t(target.pixel(col, row));  // 00BBGGRR
                // Swaps red and blue and sets full alpha: 0x00102030 becomes 0xFF302010. Opaque
                // pixels are the same straight or premultiplied, so no conversion is needed in
                // either direction.
                d[col] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            }
        }
        cairo_surface_mark_dirty(dst.get());
        // Must be taken before paint. It includes any padding at the row ends, so it is indexed by
        // the surface's pitch and not by the width.
        std::vector<std::uint32_t> before(surfaceRow(dst.get(), 0),
                                          surfaceRow(dst.get(), 0) + std::size_t(cairo_image_surface_get_stride(dst.get()) / 4) *
                                                                         std::size_t(target.height()));
        paint(dst.get(), source, x, y, w, h);
        // Only the pixels drawn are written back, so a palette raster keeps
        // the rest exactly as it was.
        const std::size_t pitch = std::size_t(cairo_image_surface_get_stride(dst.get()) / 4);
        for (int row = 0; row < target.height(); ++row) {
            const std::uint32_t* s = surfaceRow(dst.get(), row);
            const std::uint32_t* old = before.data() + std::size_t(row) * pitch;
            for (int col = 0; col < target.width(); ++col)
                if (s[col] != old[col])
                    target.setPixel(col, row, gdi::TColor(((s[col] >> 16) & 0xFF) | (s[col] & 0xFF00) | ((s[col] & 0xFF) << 16)));
        }
        target.changed();
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return Ok;
}

// The surface a context draws on. Images without alpha keep an opaque alpha
// byte in every pixel, so their pixels are already what cairo works on and it
// draws into them in place; images with alpha are drawn on a premultiplied
// copy that goes back when the context is deleted.
struct GpGraphics::Surface {
    // Owned by this struct. When inPlace is set it points at the image's own memory, so the image
    // must outlive the context and keep its pixels where they are.
    cairo_surface_t* surface = nullptr;
    bool inPlace = false;
    // The copy as it was made: only pixels drawn on go back, so the pixels
    // of the image that nothing touched keep their exact straight colours.
    std::vector<std::uint32_t> before;
    ~Surface() {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

bool indexed(PixelFormat format) { return (std::int32_t(format) & 0x10000) != 0; }

void setSource(cairo_t* cr, std::uint32_t argb) {
    // cairo takes straight components from 0 to 1 and multiplies by alpha itself; passing a
    // premultiplied colour would darken it twice.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

// Liang-Barsky: the part of the segment inside the box; false when none is.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, double lo, double hiX, double hiY) {
    // The visible part is kept as a range of t from 0 to 1 along the segment. From (-10, 5) to
    // (30, 5) in a box from 0 to 20, the left side raises t0 to 0.25 and the right side lowers t1
    // to 0.75, leaving x from 0 to 20.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - lo, hiX - x1, y1 - lo, hiY - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so it is either wholly beyond it or not limited
        // by it; dividing would fail.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both new ends are computed from the original start, so it is saved before x1 and y1 are
    // overwritten.
    const double sx = x1, sy = y1;
    x1 = sx + t0 * dx;
    y1 = sy + t0 * dy;
    x2 = sx + t1 * dx;
    y2 = sy + t1 * dy;
    return true;
}

// Cairo keeps device coordinates in 24.8 fixed point: everything handed to it
// stays well inside, and what lies farther out than this cannot be seen.
constexpr double kFar = double(1 << 22);

struct Stroke {
    double width;  // device pixels, at least one
    double reach;  // how far outside the image a path may end without changing what is seen
};

std::optional<Stroke> strokeOf(const GpPen& pen, const GpBitmap& image) {
    // Callers treat the missing value as nothing to draw and answer Ok.
    if (!std::isfinite(pen.width)) return std::nullopt;
    const double limit = 2.0 * (double(image.width()) + double(image.height())) + 4;
    // A width of 0 becomes 1 and a negative one counts by its size. For an image of 100 by 50 the
    // upper limit is 304, which also keeps reach, at most 306 there, within cairo's range.
    const double width = std::clamp(std::fabs(double(pen.width)), 1.0, limit);
    return Stroke{width, width + 2};
}

}  // namespace

// Keeps a reference, not a copy, and the destructor still uses it.
GpGraphics::GpGraphics(GpBitmap& image) : image_(image) {}

Status GpGraphics::fromImage(GpBitmap& image, std::unique_ptr<GpGraphics>& out) {
    out.reset();
    if (image.empty()) return InvalidParameter;
    if (indexed(image.pixelFormat())) return OutOfMemory;
    std::unique_ptr<GpGraphics> g(new GpGraphics(image));
    g->surface_ = std::make_unique<Surface>();
    try {
        if (!hasAlpha(image.pixelFormat())) {
            for (int y = 0; y < image.height(); ++y) {
                std::uint32_t* row = image.row(y);
                // cairo reads the alpha byte, and one below 255 would make the pixel partly
                // transparent or leave its colours larger than its alpha.
                for (int x = 0; x < image.width(); ++x) row[x] |= 0xFF000000u;
            }
            // Wraps the image's memory from row 0 with a stride of exactly four bytes per pixel,
            // so the rows must lie one after another without padding.
            g->surface_->surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(image.row(0)), CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                image.width() * 4);
            if (cairo_surface_status(g->surface_->surface) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
            g->surface_->inPlace = true;
        } else {
            // Ownership passes from the smart pointer to the struct, whose destructor frees the
            // surface.
            g->surface_->surface = surfaceOf(image).release();
            cairo_surface_t* copy = g->surface_->surface;
            const std::size_t pitch = std::size_t(cairo_image_surface_get_stride(copy) / 4);
            g->surface_->before.assign(surfaceRow(copy, 0), surfaceRow(copy, 0) + pitch * std::size_t(image.height()));
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    out = std::move(g);
    return Ok;
}

GpGraphics::~GpGraphics() {
    if (!surface_ || !surface_->surface) return;
    // Needed for in-place images too: it makes cairo finish pending drawing in the image's memory
    // before the surface goes away.
    cairo_surface_flush(surface_->surface);
    if (surface_->inPlace) return;
    const std::size_t pitch = std::size_t(cairo_image_surface_get_stride(surface_->surface) / 4);
    for (int row = 0; row < image_.height(); ++row) {
        const std::uint32_t* s = surfaceRow(surface_->surface, row);
        const std::uint32_t* old = surface_->before.data() + pitch * std::size_t(row);
        std::uint32_t* d = image_.row(row);
        for (int col = 0; col < image_.width(); ++col)
            if (s[col] != old[col]) d[col] = unpremultiply(s[col]);
    }
}

namespace {

// A context for one outline: not smoothed, and moved half a pixel so that a
// whole coordinate is the centre of its pixel.
Context outlineContext(cairo_surface_t* surface, std::uint32_t argb, double width) {
    Context cr(cairo_create(surface));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    setSource(cr.get(), argb);
    cairo_set_line_width(cr.get(), width);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_MITER);
    // Coordinate 3 becomes 3.5, so a line one pixel wide covers exactly 3 to 4. On the edge
    // between two pixels, rounding would decide which one is filled.
    cairo_translate(cr.get(), 0.5, 0.5);
    return cr;
}

}  // namespace

Status GpGraphics::drawLine(const GpPen& pen, int x1, int y1, int x2, int y2) {
    const auto stroke = strokeOf(pen, image_);
    // The second test also keeps the division by length below from dividing by zero.
    if (!stroke || (x1 == x2 && y1 == y2)) return Ok;
    // Both end pixels are covered: the line reaches half a pixel past each end.
    double ax = x1, ay = y1, bx = x2, by = y2;
    const double length = std::hypot(bx - ax, by - ay);
    // From (2, 5) to (6, 5) the ends become 1.5 and 6.5; with the context's half-pixel shift that
    // is 2 to 7, which covers pixels 2 to 6.
    const double ex = (bx - ax) / length * 0.5, ey = (by - ay) / length * 0.5;
    ax -= ex;
    ay -= ey;
    bx += ex;
    by += ey;
    // The line is cut along its own direction. Clamping each end separately would change its slope
    // and move the visible part.
    if (!clipSegment(ax, ay, bx, by, -stroke->reach, image_.width() + stroke->reach, image_.height() + stroke->reach))
        return Ok;
    Context cr = outlineContext(surface_->surface, pen.argb, stroke->width);
    cairo_move_to(cr.get(), ax, ay);
    cairo_line_to(cr.get(), bx, by);
    cairo_stroke(cr.get());
    return Ok;
}

Status GpGraphics::drawRectangle(const GpPen& pen, int x, int y, int w, int h) {
    const auto stroke = strokeOf(pen, image_);
    if (!stroke) return Ok;
    // Sides far outside the image are moved in to where they still cannot be
    // seen; the sides that can be seen do not change.
    auto inX = [&](double v) { return std::clamp(v, -stroke->reach, image_.width() + stroke->reach); };
    auto inY = [&](double v) { return std::clamp(v, -stroke->reach, image_.height() + stroke->reach); };
    // The sums are made in double because x + w can overflow an int. For an image 100 wide and a
    // pen of 1, where reach is 3, x = -1000 and w = 2000 give sides at -3 and 103, both out of
    // sight.
    const double x0 = inX(x), y0 = inY(y), x1 = inX(double(x) + w), y1 = inY(double(y) + h);
    Context cr = outlineContext(surface_->surface, pen.argb, stroke->width);
    cairo_rectangle(cr.get(), x0, y0, x1 - x0, y1 - y0);
    cairo_stroke(cr.get());
    return Ok;
}

Status GpGraphics::drawEllipse(const GpPen& pen, int x, int y, int w, int h) {
    const auto stroke = strokeOf(pen, image_);
    if (!stroke) return Ok;
    const double rx = std::fabs(double(w)) / 2, ry = std::fabs(double(h)) / 2;
    // The signed size is used for the centre, so negative sizes work: x = 10 and w = -4 give a
    // centre of 8 and a radius of 2.
    const double cx = double(x) + double(w) / 2, cy = double(y) + double(h) / 2;
    // A radius of 0 would make the scale below impossible to invert. The clamp keeps the
    // conversion to int in range, and if both sizes are 0 drawLine draws nothing.
    if (rx == 0 || ry == 0)  // flattened to a line
        return drawLine(pen, x, y, int(std::clamp(double(x) + w, -2e9, 2e9)), int(std::clamp(double(y) + h, -2e9, 2e9)));
    Context cr = outlineContext(surface_->surface, pen.argb, stroke->width);
    const bool far = std::fabs(cx) + rx > kFar || std::fabs(cy) + ry > kFar;
    if (!far) {
        // The path is built as a unit circle under the scale, which is undone before stroking;
        // otherwise the pen would be stretched by rx and ry as well.
        cairo_save(cr.get());
        cairo_translate(cr.get(), cx, cy);
        cairo_scale(cr.get(), rx, ry);
        cairo_arc(cr.get(), 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr.get());
        cairo_stroke(cr.get());
        return Ok;
    }
    // An ellipse reaching far outside: short chords (less than a tenth of a
    // pixel from the curve), only those near the image drawn.
    const double step = std::min(std::numbers::pi / 64, std::sqrt(0.8 / std::max(rx, ry)));
    const double lo = -stroke->reach, hiX = image_.width() + stroke->reach, hiY = image_.height() + stroke->reach;
    const auto count = static_cast<long long>(std::ceil(2 * std::numbers::pi / step));
    double px = cx + rx, py = cy;
    for (long long i = 1; i <= count; ++i) {
        const double t = 2 * std::numbers::pi * double(i) / double(count);
        const double qx = cx + rx * std::cos(t), qy = cy + ry * std::sin(t);
        // clipSegment changes its arguments, so it works on copies; the next chord has to start
        // from the uncut point.
        double ax = px, ay = py, bx = qx, by = qy;
        if (clipSegment(ax, ay, bx, by, lo, hiX, hiY)) {
            cairo_move_to(cr.get(), ax, ay);
            cairo_line_to(cr.get(), bx, by);
        }
        px = qx;
        py = qy;
    }
    // Each chord is a separate piece without joins, so round caps close the small gaps between
    // them. One stroke for all of them keeps a translucent pen from darkening where they overlap.
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr.get());
    return Ok;
}

Status GpGraphics::drawString(std::u32string_view text, const GpFont* font, float x, float y, std::uint32_t brushArgb) {
    if (!font || !std::isfinite(x) || !std::isfinite(y)) return InvalidParameter;
    // Only what can land on the image is laid out glyph by glyph.
    const StrokeBox visible{-double(x), -double(y), double(image_.width()), double(image_.height())};
    const TextLayout layout = font->layout(text, &visible);
    Context cr(cairo_create(surface_->surface));
    setSource(cr.get(), brushArgb);
    std::vector<cairo_glyph_t> glyphs;
    for (const GlyphRun& run : layout.runs) {
        glyphs.clear();
        for (const PlacedGlyph& g : run.glyphs) glyphs.push_back({g.index, x + g.x, y + g.y});
        // The context has no transform of its own, which matches the identity the scaled fonts
        // were made with; adding a scale here would disagree with them.
        cairo_set_scaled_font(cr.get(), run.font);
        cairo_show_glyphs(cr.get(), glyphs.data(), int(glyphs.size()));
    }
    for (const StrokeBox& s : layout.strokes) {
        // A long line can have a stroke far wider than cairo's coordinates allow, so it is cut two
        // pixels outside the image, where the cut cannot be seen.
        const double left = std::max(x + s.x, -2.0), right = std::min(x + s.x + s.width, image_.width() + 2.0);
        const double top = y + s.y;
        if (right > left && top > -s.height - 2 && top < image_.height() + 2.0) cairo_rectangle(cr.get(), left, y + s.y, right - left, s.height);
    }
    // All strokes are filled as one path, so a translucent brush covers each pixel of them once.
    cairo_fill(cr.get());
    return Ok;
}

Status GpGraphics::measureString(std::u32string_view text, const GpFont* font, double& width, double& height) const {
    // Set before the font is checked, so the caller gets zeros along with the error.
    width = height = 0;
    if (!font) return InvalidParameter;
    // Without a keep box layout stores no glyphs, so long text costs time but not memory for them.
    const TextLayout layout = font->layout(text, nullptr);
    width = layout.width;
    height = layout.height;
    return Ok;
}

}  // namespace imaging
