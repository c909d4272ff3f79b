// Reduces a true-colour picture to an 8-bit palette for the GIF form. A picture
// of at most 256 distinct colours keeps exactly those colours; a richer one gets
// a palette cut from its colour histogram (median cut, refined) and is mapped
// with error diffusion, so smooth gradients in photos do not band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gifkit {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<gdi::RGBQuad> palette;  // 1..256 entries
    std::vector<std::uint8_t> indices;  // width * height, top row first
};

// bits: rows of blue, green, red (bytesPerPixel 3) or blue, green, red, unused
// (bytesPerPixel 4), stride bytes apart. When keep (00BBGGRR) is a colour the
// picture uses, it gets a palette entry of its own that only pixels of exactly
// that colour map to: a transparent colour then marks those pixels and no others.
IndexedPicture reduceColors(const std::uint8_t* bits, std::ptrdiff_t stride, int width, int height,
                            int bytesPerPixel, gdi::TColor keep = -1);

}  // namespace gifkit
