#include "platform/imaging/GpGraphics.h"

#include <cairo.h>
#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <new>

namespace imaging {

namespace {

// cairo and pixman set up process-wide tables when they load and keep them
// for good. A client that unloads this library would unload them with it and
// lose those tables; kept loaded, they stay where the loader put them.
[[maybe_unused]] const bool kept = [] {
    for (const char* name : {"libcairo.so.2", "libpixman-1.so.0"}) ::dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
}();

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
    const unsigned r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint32_t unpremultiply(std::uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 255 || a == 0) return a == 0 ? 0 : p;
    auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

Surface makeSurface(int width, int height) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    return s;
}

std::uint32_t* surfaceRow(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            std::ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

Surface surfaceOf(const GpBitmap& image) {
    Surface s = makeSurface(image.width(), image.height());
    cairo_surface_flush(s.get());
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* d = surfaceRow(s.get(), y);
        const std::uint32_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x) d[x] = premultiply(src[x]);
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

void paint(cairo_surface_t* target, const GpBitmap& source, double x, double y, double w, double h) {
    Surface src = surfaceOf(source);
    Context cr(cairo_create(target));
    cairo_translate(cr.get(), x, y);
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
    for (int y = 0; y < target.height(); ++y) std::fill_n(target.row(y), target.width(), argb);
    return Ok;
}

Status drawImageRect(GpBitmap& target, const GpBitmap& source, double x, double y, double w, double h) {
    if (source.empty()) return InvalidParameter;
    if (nothingToDraw(w, h) || target.empty()) return Ok;
    try {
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
                d[col] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            }
        }
        cairo_surface_mark_dirty(dst.get());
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

}  // namespace imaging
