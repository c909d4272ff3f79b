// Fuzz entry point for the GIF reader of the Gif object: the first image of
// the file with its extensions, colour tables, interlacing and LZW data. A
// small picture that loads is written back as a GIF, which must read back at
// the same size (and, for a two-colour picture, with the same pixels). Built
// with libFuzzer under clang; the normal suite replays it (gif_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzLimits.h"
#include "platform/gifkit/TGIFImage.h"
#include "platform/ole/Error.h"

namespace {

const bool limited = fuzzlimits::limitRasters();
constexpr long long kMaxRoundTripPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    gifkit::TGIFImage gif;
    try {
        gif.loadFromBytes(std::span<const std::uint8_t>(data, size));
    } catch (const ole::Error&) {
        // "GIF image is not valid", "Stream read error", "Out of system resources".
        if (!gif.frames().empty()) __builtin_trap();
        return 0;
    }
    if (gif.frames().size() != 1) __builtin_trap();
    const gdi::TBitmap& picture = gif.frames()[0].picture;
    if (static_cast<long long>(picture.width()) * picture.height() > kMaxRoundTripPixels) return 0;
    gifkit::TGIFImage back;
    back.loadFromBytes(gif.saveToBytes());
    const gdi::TBitmap& read = back.frames()[0].picture;
    if (read.width() != picture.width() || read.height() != picture.height()) __builtin_trap();
    if (picture.bitsPerPixel() == 1)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (read.pixel(x, y) != picture.pixel(x, y)) __builtin_trap();
    return 0;
}
