// Small pictures made in the Gif tests, handed over as BMP byte arrays.
#pragma once

#include <vector>

#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/ByteArray.h"

namespace giftest {

// A 24-bit picture painted by f(x, y) -> 00BBGGRR.
template <class F>
gdi::TBitmap picture24(int w, int h, F f) {
    gdi::TBitmap b;
    b.assign(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, f(x, y));
    return b;
}

// A one-colour 24-bit picture.
inline gdi::TBitmap plain(int w, int h, std::int32_t color) {
    return picture24(w, h, [&](int, int) { return color; });
}

// A picture with a colour table of its own: bpp 1 or 8, pixel values by f(x, y).
template <class F>
gdi::TBitmap indexed(int w, int h, int bpp, std::vector<gdi::RGBQuad> table, F f) {
    gdi::TBitmap b;
    b.assign(w, h, bpp, std::move(table));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int v = f(x, y);
            if (bpp == 8)
                row[x] = static_cast<std::uint8_t>(v);
            else if (v)
                row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return b;
}

inline ole::Variant bmp(const gdi::TBitmap& picture) { return ole::makeByteArray(gdi::writeBmp(picture)); }

}  // namespace giftest
