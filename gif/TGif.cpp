#include "gif/TGif.h"

#include <algorithm>
#include <string>

#include "platform/gdi/BmpCodec.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Error.h"
#include "server/ImageRaster.h"

namespace {

// The most a repeat count may be; larger numbers stand for it.
constexpr std::uint16_t kMaxRepeatCount = 30000;
// A GIF keeps sizes in 16 bits: a larger frame cannot be written, so it is
// refused when added rather than written with its size cut short.
constexpr int kMaxFrameSide = 0xFFFF;

}  // namespace

TGif::TGif() { animation_.setLooping(true); }

std::int32_t TGif::addFrame(const gdi::TBitmap& picture, std::int32_t interval) {
    if (picture.width() > kMaxFrameSide || picture.height() > kMaxFrameSide)
        throw ole::Error("Frame too large for a GIF: " + std::to_string(picture.width()) + " x " +
                         std::to_string(picture.height()));
    const std::size_t index = animation_.add(picture);
    animation_.frames()[index].interval = static_cast<std::uint16_t>(interval);
    return static_cast<std::int32_t>(index);
}

std::int32_t TGif::addBitmapFrame(VARIANT& Binary, std::int32_t Interval) {
    gdi::TBitmap picture;
    gdi::readBmp(picture, ole::readByteArray(Binary));
    return addFrame(picture, Interval);
}

std::int32_t TGif::addImageFrame(IImage* Image, std::int32_t Interval) {
    return addFrame(server::rasterOf(Image), Interval);
}

ole::Variant TGif::getGif() { return ole::makeByteArray(animation_.saveToBytes()); }

std::int32_t TGif::getRepeatCount() { return animation_.repeatCount(); }

void TGif::setRepeatCount(std::int32_t value) {
    animation_.setRepeatCount(std::min(static_cast<std::uint16_t>(value), kMaxRepeatCount));
}

bool TGif::getLooping() { return animation_.looping(); }
void TGif::setLooping(bool value) { animation_.setLooping(value); }
