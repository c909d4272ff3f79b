// The Image object: Effect and Resize.
#include <algorithm>
#include <cstdint>
#include <string>

#include "effects/EffectKit.h"
#include "effects/Pixels24.h"
#include "platform/gdi/DecodeLimits.h"
#include "image/TImage.h"
#include "platform/ole/Error.h"

void TImage::effect(const std::string& EffectName, std::int32_t Param1, std::int32_t Param2) {
    effects::applyEffect(raster(), EffectName, Param1, Param2);
}

void TImage::resize(std::int32_t NewWidth, std::int32_t NewHeight, std::int32_t StrechMethod,
                    std::int32_t FWidth) {
    std::int32_t height = NewHeight;
    if (NewHeight == -1) {
        if (raster().width() == 0) {
            setWidth(NewWidth);
            throw ole::Error("Division by zero");
        }
        // Kept in 64 bits: a 32-bit product would wrap for large pictures
        // and give a negative height.
        const std::int64_t h = std::int64_t(NewWidth) * raster().height() / raster().width();
        height = std::int32_t(std::clamp<std::int64_t>(h, INT32_MIN, INT32_MAX));
    }
    const auto filter = effects::filterOfMethod(StrechMethod);
    // The new raster and the resampler's work memory are counted before
    // anything changes: a size that cannot be had leaves the Image as it was.
    if (NewWidth > 0 && height > 0) {
        const auto across = std::size_t(NewWidth), down = std::size_t(height);
        bool fits = gdi::rasterFits(std::size_t(gdi::rowStride(NewWidth, raster().bitsPerPixel())), down);
        if (filter) {
            // The pass between the axes (new width by old height), the new
            // raster in 24 bits, and at least three taps of twelve bytes
            // for every column and row.
            fits = fits && gdi::rasterFits(std::size_t(effects::stride24(NewWidth)), std::size_t(raster().height())) &&
                   gdi::rasterFits(std::size_t(effects::stride24(NewWidth)), down) &&
                   gdi::rasterFits(3 * 12, across) && gdi::rasterFits(3 * 12, down);
        }
        if (!fits) throw ole::Error("Out of system resources");
    }
    // Sizes below 0 are refused as the Width and Height setters refuse them,
    // width first, before anything changes.
    if (NewWidth < 0 || height < 0) {
        const std::int32_t shown = NewWidth < 0 ? raster().height() : height;
        throw ole::Error("Invalid image size " + std::to_string(NewWidth) + " x " + std::to_string(shown));
    }
    if (!filter) {
        // The old picture at the top left, new area painted with the brush.
        resizeRaster(NewWidth, height);
        return;
    }
    // The new picture is made apart, at its final size, from the raster as
    // it is, and takes the raster's place only once complete: whatever fails
    // leaves the Image as it was.
    gdi::TBitmap resized;
    effects::resampleTo(raster(), resized, NewWidth, height, *filter, float(FWidth));
    raster().swapPicture(resized);
}
