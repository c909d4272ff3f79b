// The Image object: Effect and Resize.
#include <algorithm>
#include <cstdint>

#include "effects/EffectKit.h"
#include "image/TImage.h"
#include "platform/ole/Error.h"

void TImage::effect(const std::string& EffectName, std::int32_t Param1, std::int32_t Param2) {
    effects::applyEffect(raster(), EffectName, Param1, Param2);
}

void TImage::resize(std::int32_t NewWidth, std::int32_t NewHeight, std::int32_t StrechMethod,
                    std::int32_t FWidth) {
    gdi::TBitmap source(raster());
    setWidth(NewWidth);
    if (NewHeight == -1) {
        if (source.width() == 0) throw ole::Error("Division by zero");
        // Kept in 64 bits: a 32-bit product would wrap for large pictures
        // and give a negative height.
        const std::int64_t height = std::int64_t(NewWidth) * source.height() / source.width();
        setHeight(std::int32_t(std::clamp<std::int64_t>(height, INT32_MIN, INT32_MAX)));
    } else {
        setHeight(NewHeight);
    }
    if (const auto filter = effects::filterOfMethod(StrechMethod))
        effects::resampleBitmap(source, raster(), *filter, float(FWidth));
}
