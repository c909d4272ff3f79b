// Scaling, cutting and turning images of the imaging library:
// GdipDrawImageRectRect with an interpolation mode, GdipGetImageThumbnail and
// GdipImageRotateFlip.
//
// Every smooth mode filters before it reduces: its kernel widens with the
// reduction, each output pixel weighing every source pixel it covers, so a
// picture made ten times smaller shows no aliasing. The modes name the kernel:
//   NearestNeighbor                     the source pixel under the centre
//   Default, LowQuality, Bilinear,
//   HighQualityBilinear                 triangle (linear interpolation)
//   Bicubic, HighQuality,
//   HighQualityBicubic                  cubic convolution (a = -0.5)
// Pixel centres lie at half-pixel offsets, as with the library's high-quality
// pixel offset mode. Weights are fixed point, and colour is filtered
// multiplied by alpha so transparent pixels lend no colour to their neighbours.
#pragma once

#include <cstdint>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

enum InterpolationMode : std::int32_t {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

bool validInterpolationMode(std::int32_t mode);

// The source rectangle (sx, sy, sw, sh) drawn into the target rectangle
// (dx, dy, dw, dh), blended over what the target holds by the source's alpha;
// what falls outside the target is left out. At the same size the pixels are
// copied exactly, and parts of the source rectangle outside the source leave
// the target as it was; scaled, the source rectangle must lie inside the
// source (else InvalidParameter). An empty width or height draws nothing.
// InvalidParameter for an empty source; OutOfMemory when the work buffers
// cannot be had.
Status drawImageRectRect(GpBitmap& target, int dx, int dy, int dw, int dh, const GpBitmap& source, int sx, int sy,
                         int sw, int sh, InterpolationMode mode);

// A smaller copy of the whole image at width x height, in 32-bit ARGB with
// the source's alpha and resolution. InvalidParameter (and `out` the empty
// image) for an empty source or a size the library does not make.
Status imageThumbnail(const GpBitmap& source, int width, int height, GpBitmap& out);

enum RotateFlipType : std::int32_t {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
};

// Turns clockwise by the quarter turns the type names, then (4-7) mirrors
// left to right, in place. InvalidParameter for a type outside 0-7 or the
// empty image, WrongState while locked, OutOfMemory when the turned copy
// cannot be had.
Status rotateFlip(GpBitmap& image, std::int32_t type);

}  // namespace imaging
