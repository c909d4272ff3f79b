// Fuzz entry point for the BMP reader of the GDI object: the imaging
// library's decoder, given every input as a BMP file (its first two bytes
// made "BM"). A decoder that fails leaves the empty image; a small picture
// that loads is saved through the library's BMP encoder and must read back as
// the same colours. Built with libFuzzer under clang; the normal suite
// replays it (bmp_gdi_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzLimits.h"
#include "ImagingRoundTrip.h"

namespace {

const bool limited = fuzzlimits::limitRasters();

bool sameColours(const imaging::GpBitmap& a, const imaging::GpBitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() >= 2) file[0] = 'B', file[1] = 'M';
    fuzzlimits::imagingRoundTrip(file, 0, sameColours);
    return 0;
}
