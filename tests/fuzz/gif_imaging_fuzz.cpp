// Fuzz entry point for the GIF reader of the imaging library (the GDI
// object's): every input given as a GIF file (its first four bytes made
// "GIF8"). A decoder that fails leaves the empty image; a small picture that
// loads is saved through the library's GIF encoder and must read back at the
// same size. Built with libFuzzer under clang; the normal suite replays it
// (gif_imaging_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzLimits.h"
#include "ImagingRoundTrip.h"

namespace {

const bool limited = fuzzlimits::limitRasters();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    std::vector<std::uint8_t> file(data, data + size);
    const char signature[] = "GIF8";
    for (std::size_t i = 0; i < 4 && i < file.size(); ++i) file[i] = std::uint8_t(signature[i]);
    fuzzlimits::imagingRoundTrip(file, 2, [](const imaging::GpBitmap& a, const imaging::GpBitmap& b) {
        return a.width() == b.width() && a.height() == b.height();
    });
    return 0;
}
