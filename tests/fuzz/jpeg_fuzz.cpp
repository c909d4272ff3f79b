// Fuzz entry point for JPEG decoding on both image objects: the JPEG
// component the Image object's LoadJpg and SetJpg use, and the imaging
// library's decoder behind the GDI object. Where both read a picture they
// must agree on its size, and on its pixels for grey and colour pictures
// (the same libjpeg conversion writes both; inks are each object's own). Built with libFuzzer under
// clang; the normal suite replays it (jpeg_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzBounds.h"
#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/TJPEGImage.h"
#include "platform/imaging/ImageDecoders.h"
#include "platform/ole/Error.h"

namespace {

constexpr long long kMaxComparedPixels = 1 << 16;

// The component count of the first frame header, walking the segments in
// front of it; 0 when the walk meets anything else first.
int frameComponents(std::span<const std::uint8_t> in) {
    std::size_t at = 2;
    while (at + 4 <= in.size() && in[at] == 0xFF) {
        const std::uint8_t code = in[at + 1];
        if (code == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = std::size_t(in[at + 2]) << 8 | in[at + 3];
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) return at + 9 < in.size() ? in[at + 9] : 0;
        if (length < 2) return 0;
        at += 2 + length;
    }
    return 0;
}

bool samePicture(const gdi::TBitmap& raster, const imaging::GpBitmap& bitmap) {
    for (int y = 0; y < raster.height(); ++y) {
        const std::uint8_t* row = raster.scanLine(y);
        for (int x = 0; x < raster.width(); ++x) {
            const std::uint32_t c = bitmap.pixel(x, y);
            const std::uint8_t r = std::uint8_t(c >> 16), g = std::uint8_t(c >> 8), b = std::uint8_t(c);
            const bool same = raster.bitsPerPixel() == 8
                                  ? row[x] == r && r == g && g == b
                                  : row[3 * x] == b && row[3 * x + 1] == g && row[3 * x + 2] == r;
            if (!same) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pixfuzz::boundRasters();
    const std::span<const std::uint8_t> in(data, size);
    gdi::TBitmap raster;
    bool read = false;
    try {
        gdi::TJPEGImage::decompress(in, raster);
        read = true;
    } catch (const ole::Error&) {
        // "JPEG error #%d", "Out of system resources": the clear outcomes.
    }
    if (read && (raster.empty() || (raster.bitsPerPixel() != 8 && raster.bitsPerPixel() != 24))) __builtin_trap();

    const std::vector<std::uint8_t> jpeg = pixfuzz::withSignature(in, {0xFF, 0xD8, 0xFF});
    imaging::GpBitmap bitmap;
    const imaging::Status status = imaging::decodeImage(jpeg, bitmap);
    if (status == imaging::Ok && !gdi::pictureFits(bitmap.width(), bitmap.height())) __builtin_trap();
    // The JPEG component reads strictly what the imaging library reads
    // leniently: a picture the one reads, the other reads alike.
    if (read && size >= 3 && in[0] == 0xFF && in[1] == 0xD8 && in[2] == 0xFF &&
        gdi::pictureFits(raster.width(), raster.height())) {
        if (status != imaging::Ok || bitmap.width() != raster.width() || bitmap.height() != raster.height())
            __builtin_trap();
        // Four-component pictures go through each object's own ink conversion.
        const int components = frameComponents(in);
        if ((components == 1 || components == 3) &&
            (long long)raster.width() * raster.height() <= kMaxComparedPixels && !samePicture(raster, bitmap))
            __builtin_trap();
    }
    return 0;
}
