// The Gif object: an animation built in memory frame by frame, from BMP byte
// arrays or straight from Image objects, handed out as a whole GIF file.
#pragma once

#include <cstdint>

#include "PixmoraImpl.h"
#include "platform/gdi/TBitmap.h"
#include "platform/gifkit/TGIFImage.h"
#include "server/AutoObject.h"

class TGif final : public server::AutoObject<TGif, IGifImpl<TGif>> {
public:
    TGif();

    // Both return the new frame's index; a failed add leaves the frames as they were.
    std::int32_t addBitmapFrame(VARIANT& Binary, std::int32_t Interval);
    std::int32_t addImageFrame(IImage* Image, std::int32_t Interval);
    ole::Variant getGif();

    std::int32_t getRepeatCount();
    void setRepeatCount(std::int32_t value);
    bool getLooping();
    void setLooping(bool value);

private:
    // Appends a copy of the picture shown for the interval's low 16 bits (milliseconds).
    std::int32_t addFrame(const gdi::TBitmap& picture, std::int32_t interval);

    gifkit::TGIFImage animation_;
};
