// The check the imaging library's fuzz entries share: a decoder that fails
// leaves the empty image; a picture that loads has a size, and a small one is
// saved through the library's encoder number `encoder` and must read back so
// that `same(picture, back)` holds. Anything else stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/ImageEncoders.h"

namespace fuzzlimits {

inline constexpr long long kMaxRoundTripPixels = 1 << 16;

template <class Same>
void imagingRoundTrip(const std::vector<std::uint8_t>& file, std::size_t encoder, Same same) {
    imaging::GpBitmap picture;
    if (imaging::decodeImage(file, picture) != imaging::Ok) {
        if (picture.width() != 0 || picture.height() != 0) __builtin_trap();
        return;
    }
    if (picture.width() <= 0 || picture.height() <= 0) __builtin_trap();
    if (static_cast<long long>(picture.width()) * picture.height() > kMaxRoundTripPixels) return;
    std::vector<std::uint8_t> saved;
    if (imaging::encodeImage(picture, imaging::imageEncoders()[encoder].clsid, {}, saved) != imaging::Ok)
        __builtin_trap();
    imaging::GpBitmap back;
    if (imaging::decodeImage(saved, back) != imaging::Ok || !same(picture, back)) __builtin_trap();
}

}  // namespace fuzzlimits
