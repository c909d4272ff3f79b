// Shared helpers of the GDI object tests: Image objects used as canvases and
// memory streams handed to the GDI object as a script would.
#pragma once

#include <cstdint>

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
