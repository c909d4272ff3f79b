// Fuzz entry point for the BMP reader of the Image object (also the reader of
// the Gif object's bitmap frames): the OS/2 and Windows headers, colour
// tables, bit fields, RLE8 and RLE4. A small picture that loads is written
// back, and the file written must read back as the same picture. Built with
// libFuzzer under clang; the normal suite replays it (bmp_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzLimits.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/Error.h"

namespace {

const bool limited = fuzzlimits::limitRasters();
constexpr long long kMaxRoundTripPixels = 1 << 16;

bool samePicture(const gdi::TBitmap& a, const gdi::TBitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitsPerPixel() != b.bitsPerPixel()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    gdi::TBitmap picture;
    try {
        gdi::readBmp(picture, std::span<const std::uint8_t>(data, size));
    } catch (const ole::Error&) {
        // "Bitmap image is not valid", "Stream read error", "Out of system resources".
        if (!picture.empty()) __builtin_trap();  // a failed read leaves the bitmap as it was
        return 0;
    }
    if (picture.empty()) __builtin_trap();
    if (static_cast<long long>(picture.width()) * picture.height() > kMaxRoundTripPixels) return 0;
    gdi::TBitmap back;
    gdi::readBmp(back, gdi::writeBmp(picture));
    if (!samePicture(picture, back)) __builtin_trap();
    return 0;
}
