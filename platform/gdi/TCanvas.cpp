/*
 * Draws lines, shapes, text and pictures into one bitmap by two routes. Shapes turn the current
 * pen and brush into a stroke and a paint afresh on each call, then hand them to a rasteriser over
 * a surface made for that call; a Clear pen or brush turns into "no stroke" or "no paint". Text
 * takes its glyph runs from the font engine and uses the same surface. Pictures bypass pen and
 * brush and are copied pixel by pixel or through blit. Drawing a line or text moves the shared pen
 * position, and the next lineTo starts there.
 */
#include "platform/gdi/TCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/gdi/FontEngine.h"
#include "platform/gdi/Rasterizer.h"
#include "platform/gdi/SysColors.h"

namespace gdi {

namespace {

// Dashes and gaps of the one-pixel styled pens, in pixels.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
// Each pattern starts with a dash and has an even number of entries, so a repeat starts with a
// dash again: 9 + 6 + 3 + 6 gives a period of 24 pixels.
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

DashPattern dashesOf(PenStyle style) {
    switch (style) {
        case PenStyle::Dash: return kDash;
        case PenStyle::Dot: return kDot;
        case PenStyle::DashDot: return kDashDot;
        case PenStyle::DashDotDot: return kDashDotDot;
        // An empty pattern means an unbroken line; InsideFrame lands here too.
        default: return {};
    }
}

// The pen as the rasteriser takes it; none for the Clear style.
std::optional<Stroke> strokeOf(const TPen& pen, const TBrush& brush) {
    if (pen.style() == PenStyle::Clear) return std::nullopt;
    Stroke s;
    s.paint = {colorToRGB(pen.color()), rop2Of(pen.mode())};
    // Widths of 0 and below count as 1. The clamp comes before the dash test, so a pen of width 0
    // can still be dashed.
    s.width = std::max(1, pen.width());
    // Wide pens draw solid whatever their style.
    if (s.width == 1) s.dashes = dashesOf(pen.style());
    s.insideFrame = pen.style() == PenStyle::InsideFrame;
    // A solid brush makes the background opaque in its colour: dash gaps show it.
    s.opaqueGaps = brush.style() == BrushStyle::Solid;
    // The gaps are combined with the picture by the pen's own raster operation, as the dashes are.
    s.gap = {colorToRGB(brush.color()), s.paint.rop};
    return s;
}

// The brush as the rasteriser takes it; none for the Clear style. Hatch gaps
// stay transparent, as every brush but the solid one leaves the background so.
std::optional<Paint> paintOf(const TBrush& brush, Rop2 rop) {
    if (brush.style() == BrushStyle::Clear) return std::nullopt;
    // The pattern is null for a solid brush, which leaves a plain colour fill.
    return Paint{colorToRGB(brush.color()), rop, hatchPattern(brush.style())};
}

// The rasteriser takes 64-bit points; the order and number of points stay the same, and an empty
// span gives an empty vector.
std::vector<Point64> widen(std::span<const Point> points) {
    std::vector<Point64> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back({p.x, p.y});
    return out;
}

// Reads and writes whole pixels of any format: 32-bit and 24-bit rows
// directly, the rest through the bitmap's own colour conversion.
class PixelAccess {
public:
    // Masked bitmaps get depth 0, which fails both direct tests below and sends them through
    // pixel(), where the masks are honoured. The bitmap is held by reference and must outlive this
    // object.
    explicit PixelAccess(const TBitmap& b)
        : bitmap_(b),
          bpp_(b.hasMasks() ? 0 : b.bitsPerPixel()) {}

    // The caller keeps x and y inside the bitmap, since x is not checked on the direct path. Rows
    // store blue first while TColor has red lowest, so the bytes FF 00 00 read as FF0000, pure
    // blue.
    TColor get(int x, int y) const {
        if (bpp_ == 32 || bpp_ == 24) {
            const std::uint8_t* p = bitmap_.scanLine(y) + std::ptrdiff_t(x) * (bpp_ / 8);
            return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
        }
        return bitmap_.pixel(x, y);
    }

    // Static because the reader holds a const bitmap, while the destination is another, writable
    // one. The bpp given must be 0 for a masked bitmap, as in the constructor. In 32-bit rows the
    // fourth byte keeps its value.
    static void put(TBitmap& b, int bpp, int x, int y, TColor c) {
        if (bpp == 32 || bpp == 24) {
            std::uint8_t* p = b.scanLine(y) + std::ptrdiff_t(x) * (bpp / 8);
            p[0] = std::uint8_t(c >> 16);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c);
            return;
        }
        b.setPixel(x, y, c);
    }

    int bpp() const { return bpp_; }

private:
    const TBitmap& bitmap_;
    int bpp_;
};

// Nearest-pixel copy of the source rectangle into the destination one; a
// rectangle given right-to-left or bottom-to-top mirrors. Pixels of colour
// `key` are left out when a key is given.
struct Box {
    // 64-bit edges let position plus size exceed the int range. Left may be greater than right,
    // and top greater than bottom; that order carries the mirroring, so it must not be normalised.
    std::int64_t left, top, right, bottom;
    Box(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) : left(l), top(t), right(r), bottom(b) {}
    Box(const Rect& r) : Box(r.left, r.top, r.right, r.bottom) {}
};

// Walks the destination pixels and looks up a source pixel for each, so enlarging leaves no holes
// and shrinking skips source pixels.
void stretchCopy(TBitmap& dst, const Box& d, const TBitmap& srcIn, const Box& s, std::optional<TColor> key) {
    const std::int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || dst.empty() || srcIn.empty()) return;
    // A copy within one bitmap reads from a snapshot, so overlapping areas copy cleanly.
    std::optional<TBitmap> snapshot;
    if (&dst == &srcIn) snapshot.emplace(srcIn);
    const TBitmap& src = snapshot ? *snapshot : srcIn;
    const PixelAccess in(src);
    const int outBpp = dst.hasMasks() ? 0 : dst.bitsPerPixel();
    const std::int64_t adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
    // Destination step i covers pixel d.left + i (or d.left - 1 - i when mirrored).
    auto destCoord = [](std::int64_t start, std::int64_t extent, std::int64_t i) {
        return extent > 0 ? start + i : start - 1 - i;
    };
    auto srcCoord = [](std::int64_t start, std::int64_t extent, std::int64_t t) {
        return extent > 0 ? start + t : start - 1 - t;
    };
    // Only the steps that land inside the destination are visited.
    auto visible = [](std::int64_t start, std::int64_t extent, std::int64_t limit, std::int64_t& lo, std::int64_t& hi) {
        // Forward example: start -3, extent 10, limit 5 gives steps 3 to 7, which cover pixels 0
        // to 4. Mirrored: start 8, extent -10, limit 5 also gives steps 3 to 7, now covering
        // pixels 4 down to 0. A rectangle wholly outside gives hi no greater than lo, and the loop
        // does not run.
        const std::int64_t n = std::abs(extent);
        if (extent > 0) {
            lo = std::max<std::int64_t>(0, -start);
            hi = std::min<std::int64_t>(n, limit - start);
        } else {
            lo = std::max<std::int64_t>(0, start - limit);
            hi = std::min<std::int64_t>(n, start);
        }
    };
    std::int64_t i0, i1, j0, j1;
    visible(d.left, dw, dst.width(), i0, i1);
    visible(d.top, dh, dst.height(), j0, j1);
    // A system colour must be resolved first, because the pixels it is compared with are plain
    // 00BBGGRR values.
    const TColor keyRgb = key ? colorToRGB(*key) : 0;
    for (std::int64_t j = j0; j < j1; ++j) {
        // Integer division picks the source row: 2 rows stretched over 5 give 0, 0, 0, 1, 1, and 5
        // rows shrunk to 2 give 0 and 2. As j stays below adh, the result stays below ash.
        const std::int64_t sy = srcCoord(s.top, sh, j * ash / adh);
        // The source rectangle may reach past its bitmap; destination pixels that would come from
        // there keep their old colour.
        if (sy < 0 || sy >= src.height()) continue;
        const int y = int(destCoord(d.top, dh, j));
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::int64_t sx = srcCoord(s.left, sw, i * asw / adw);
            if (sx < 0 || sx >= src.width()) continue;
            const TColor c = in.get(int(sx), int(sy));
            if (key && c == keyRgb) continue;
            PixelAccess::put(dst, outBpp, int(destCoord(d.left, dw, i)), y, c);
        }
    }
}

}  // namespace

void TCanvas::lineTo(int x, int y) {
    if (const auto pen = strokeOf(pen_, brush_)) {
        PixelSurface surface(bitmap_);
        const Point64 line[2] = {{penPos_.x, penPos_.y}, {x, y}};
        Rasterizer(surface).polyline(line, *pen);
    }
    // The position moves even when a Clear pen draws nothing, so the next line starts in the right
    // place.
    penPos_ = {x, y};
}

void TCanvas::rectangle(int x1, int y1, int x2, int y2) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    // The pen's mode governs the interior as well as the outline, here and in the other filled
    // shapes; fillRect differs.
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).rectangle({x1, y1, x2, y2}, pen ? &*pen : nullptr, brush ? &*brush : nullptr);
}

void TCanvas::ellipse(int x1, int y1, int x2, int y2) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).ellipse({x1, y1, x2, y2}, pen ? &*pen : nullptr, brush ? &*brush : nullptr);
}

void TCanvas::roundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).roundRect({x1, y1, x2, y2}, cornerWidth, cornerHeight, pen ? &*pen : nullptr,
                                  brush ? &*brush : nullptr);
}

void TCanvas::arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    // An arc is open and has no interior, hence no paint. The brush still matters through the
    // stroke, whose dash gaps may take its colour.
    Rasterizer(surface).arc(ArcKind::Arc, {x1, y1, x2, y2}, {x3, y3}, {x4, y4}, pen ? &*pen : nullptr, nullptr);
}

void TCanvas::chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).arc(ArcKind::Chord, {x1, y1, x2, y2}, {x3, y3}, {x4, y4}, pen ? &*pen : nullptr,
                            brush ? &*brush : nullptr);
}

void TCanvas::pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).arc(ArcKind::Pie, {x1, y1, x2, y2}, {x3, y3}, {x4, y4}, pen ? &*pen : nullptr,
                            brush ? &*brush : nullptr);
}

void TCanvas::polygon(std::span<const Point> points) {
    PixelSurface surface(bitmap_);
    const auto pen = strokeOf(pen_, brush_);
    const auto brush = paintOf(brush_, rop2Of(pen_.mode()));
    Rasterizer(surface).polygon(widen(points), pen ? &*pen : nullptr, brush ? &*brush : nullptr);
}

void TCanvas::polyline(std::span<const Point> points) {
    if (const auto pen = strokeOf(pen_, brush_)) {
        PixelSurface surface(bitmap_);
        Rasterizer(surface).polyline(widen(points), *pen);
    }
}

void TCanvas::polyBezier(std::span<const Point> points) {
    if (const auto pen = strokeOf(pen_, brush_)) {
        PixelSurface surface(bitmap_);
        Rasterizer(surface).polyBezier(widen(points), *pen);
    }
}

// Ignores the pen altogether: no outline, and the colour is copied whatever the pen's mode. A
// Clear brush leaves the picture untouched.
void TCanvas::fillRect(const Rect& r) {
    if (const auto brush = paintOf(brush_, Rop2::CopyPen)) {
        PixelSurface surface(bitmap_);
        Rasterizer(surface).fillRect({r.left, r.top, r.right, r.bottom}, *brush);
    }
}

Size TCanvas::textExtent(std::string_view utf8) const {
    FontEngine& engine = FontEngine::instance();
    const FontRequest request = font_.request();
    const std::int64_t width = engine.textWidth(request, utf8);
    // A width beyond 32 bits is held at the limit here, whereas textOut lets the pen position
    // wrap. The height comes from the font alone, so empty text has one too.
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(width, INT32_MIN, INT32_MAX)),
            engine.metrics(request).height()};
}

// Paints in layers: cell background, glyphs, then underline and strike-out, so later ones cover
// earlier ones. Afterwards the pen moves right by the unturned width, even for turned text.
void TCanvas::textOut(int x, int y, std::string_view utf8) {
    FontEngine& engine = FontEngine::instance();
    const FontRequest request = font_.request();
    const FontMetrics m = engine.metrics(request);
    const std::int64_t width = engine.textWidth(request, utf8);
    // Bitmap-only faces cannot be turned: they come out upright.
    const double degrees = m.turnable ? font_.escapement() / 10.0 : 0.0;
    const double rad = degrees * std::numbers::pi / 180;
    const double c = std::cos(rad), s = std::sin(rad);

    PixelSurface surface(bitmap_);
    Rasterizer raster(surface);
    // A band of the text's cell, `top` rows down and `rows` high, turned with the text.
    auto band = [&](double top, double rows, const Paint& paint) {
        if (degrees == 0) {
            raster.fillRect({x, std::int64_t(y + top), std::int64_t(x) + width, std::int64_t(y + top + rows)}, paint);
            return;
        }
        // cos 90° is 6e-17 in doubles, not 0: a corner that should sit on a
        // row would sit just below it and the box would lose that row.
        auto snap = [](double v) {
            const double r = std::nearbyint(v);
            return std::abs(v - r) < 1e-9 ? r : v;
        };
        // u runs along the text and v down its cell; y grows downwards, so positive angles turn
        // anticlockwise. At 90° with x 10, y 50, width 30 and height 12, the corners are (10,50),
        // (10,20), (22,20) and (22,50).
        auto at = [&](double u, double v) { return PointD{snap(x + u * c + v * s), snap(y - u * s + v * c)}; };
        const PointD corners[4] = {at(0, top), at(double(width), top), at(double(width), top + rows),
                                   at(0, top + rows)};
        raster.fillPolygon(corners, paint);
    };
    if (width > 0 && brush_.style() == BrushStyle::Solid) band(0, m.height(), Paint{colorToRGB(brush_.color())});
    const Paint ink{colorToRGB(font_.color())};
    // The engine hands back horizontal runs, which go straight to the surface in the font colour.
    engine.drawText(request, utf8, x, y, degrees, surface.width(), surface.height(),
                    [&](std::int64_t row, std::int64_t x0, std::int64_t x1) { surface.span(row, x0, x1, ink); });
    if (width > 0 && font_.underline()) band(m.underlineOffset, m.underlineThickness, ink);
    if (width > 0 && font_.strikeOut()) band(m.strikeoutOffset, m.strikeoutThickness, ink);
    // The pen position wraps as 32-bit arithmetic would.
    penPos_ = {static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(width)), y};
}

// Borrows the font's own angle for one call and puts the old font back, also when drawing throws.
void TCanvas::textOut(int x, int y, std::string_view utf8, int degrees) {
    const TFont kept = font_;
    // The remainder keeps its sign: 450 becomes 900 tenths, and -90 becomes -900.
    const int tenths = (degrees % 360) * 10;  // the same turn, without overflow
    font_.setEscapement(tenths);
    font_.setOrientation(tenths);
    try {
        textOut(x, y, utf8);
    } catch (...) {
        font_ = kept;
        throw;
    }
    font_ = kept;
}

void TCanvas::draw(int x, int y, const TBitmap& src) {
    if (src.empty() || bitmap_.empty()) return;
    blit(bitmap_, x, y, src);
}

void TCanvas::drawTransparent(int x, int y, const TBitmap& src, TColor key) {
    // Source and destination have equal sizes, so the stretch maps pixels one to one and just the
    // key test remains. The sums are 64-bit so that a large x or y cannot overflow.
    const Box dest(x, y, std::int64_t(x) + src.width(), std::int64_t(y) + src.height());
    stretchCopy(bitmap_, dest, src, Box(0, 0, src.width(), src.height()), key);
}

void TCanvas::stretchDraw(const Rect& dest, const TBitmap& src) {
    stretchCopy(bitmap_, dest, src, Box(0, 0, src.width(), src.height()), std::nullopt);
}

// Source and destination may be the same canvas, as stretchCopy then reads from a snapshot.
// Reversing both rectangles along one axis cancels the mirroring.
void TCanvas::copyRect(const Rect& dest, const TCanvas& src, const Rect& srcRect) {
    stretchCopy(bitmap_, dest, src.bitmap_, srcRect, std::nullopt);
}

}  // namespace gdi
