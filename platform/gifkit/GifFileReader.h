// Reads the first image of a GIF file (with the graphic control extension
// that precedes it) through giflib, from bytes in memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gifkit {

struct DecodedGifImage {
    int width = 0;
    int height = 0;
    std::vector<gdi::RGBQuad> palette;  // the image's colour table: local, else global; may be empty
    std::vector<std::uint8_t> indices;  // width * height, top row first (interlacing undone)
    int transparentIndex = -1;          // -1 when the image has none
    std::uint16_t delay = 0;            // hundredths of a second
};

// Throws ole::Error: "Stream read error" when the data ends early, "GIF image
// is not valid" when it is not a GIF, is inconsistent or its first image has
// no pixels, "Out of system resources" when the image is past the picture
// bounds or its memory cannot be had.
DecodedGifImage readFirstGifImage(std::span<const std::uint8_t> bytes);

}  // namespace gifkit
