// Shared helpers of the GDI object tests: Image objects used as canvases and
// memory streams handed to the GDI object as a script would.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageClient.h"
#include "platform/ole/Stream.h"

namespace gditest {

using pixtest::Object;
using V = ole::Variant;

inline std::int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// An Image of the given size painted in one colour.
inline void paint(Object& img, int w, int h, std::int32_t color) {
    img.put("BrushColor", {V(color)});
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
}

inline std::int32_t pixel(Object& img, int x, int y) { return img.getInt("Pixel", {V(x), V(y)}); }

// A stream as the IUnknown argument a script passes.
inline V streamArg(const ole::ComPtr<IStream>& s) { return V(static_cast<IUnknown*>(s.get())); }

inline std::uint64_t streamSize(IStream* s) {
    std::uint64_t end = 0;
    s->Seek(0, STREAM_SEEK_END, &end);
    return end;
}

}  // namespace gditest

namespace gditest {

// A pixel as the 24-bit buffer holds it: blue, green, red.
struct Bgr {
    int b = 0, g = 0, r = 0;
    bool operator==(const Bgr&) const = default;
};

inline std::int32_t colorOf(Bgr p) { return rgb(p.r, p.g, p.b); }
inline Bgr bgrOf(std::int32_t c) { return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }

// A picture held as rows of pixels, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<Bgr> pixels;
    Bgr& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    const Bgr& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A picture of random bytes; the same seed gives the same picture.
inline Picture randomPicture(int w, int h, unsigned seed) {
    Picture p{w, h, std::vector<Bgr>(std::size_t(w) * std::size_t(h))};
    unsigned s = seed * 2654435761u + 1;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return int((s >> 16) & 0xFF);
    };
    for (Bgr& px : p.pixels) px = {next(), next(), next()};
    return p;
}

// The GDI object's image made from a picture, through an Image object.
inline void load(Object& gdi, const Picture& p) {
    Object img("Pixmora.Image");
    paint(img, p.width, p.height, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) img.put("Pixel", {V(x), V(y), V(colorOf(p.at(x, y)))});
    gdi.call("CreateFromImage", {V(img.get())});
}

// The GDI object's image as a picture, drawn onto an Image object.
inline Picture read(Object& gdi) {
    Picture p{gdi.getInt("Width"), gdi.getInt("Height"), {}};
    p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
    Object img("Pixmora.Image");
    paint(img, p.width, p.height, 0);
    gdi.call("Draw", {V(img.get())});
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.at(x, y) = bgrOf(pixel(img, x, y));
    return p;
}

}  // namespace gditest
