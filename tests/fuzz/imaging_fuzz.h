// The body the imaging library's fuzz entries share: the input, its first
// bytes made the format's signature, through the decoder the GDI object
// reads every file with (signature dispatch, the format's decoder, the
// property items of a picture read). A picture read is within the limits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "FuzzBounds.h"
#include "platform/gdi/DecodeLimits.h"
#include "platform/imaging/ImageDecoders.h"

namespace pixfuzz {

inline void decodeAs(const std::vector<std::uint8_t>& bytes) {
    imaging::GpBitmap bitmap;
    const imaging::Status status = imaging::decodeImage(bytes, bitmap);
    if (status == imaging::Ok && !gdi::pictureFits(bitmap.width(), bitmap.height())) __builtin_trap();
    if (status != imaging::Ok && !bitmap.empty()) __builtin_trap();
}

inline void decodeAs(std::span<const std::uint8_t> in, std::initializer_list<std::uint8_t> signature) {
    boundRasters();
    decodeAs(withSignature(in, signature));
}

}  // namespace pixfuzz
