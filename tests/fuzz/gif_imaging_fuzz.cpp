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
#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/ImageEncoders.h"

namespace {

const bool limited = fuzzlimits::limitRasters();
constexpr long long kMaxRoundTripPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    std::vector<std::uint8_t> file(data, data + size);
    const char signature[] = "GIF8";
    for (std::size_t i = 0; i < 4 && i < file.size(); ++i) file[i] = std::uint8_t(signature[i]);
    imaging::GpBitmap picture;
    if (imaging::decodeImage(file, picture) != imaging::Ok) {
        if (picture.width() != 0 || picture.height() != 0) __builtin_trap();
        return 0;
    }
    if (picture.width() <= 0 || picture.height() <= 0) __builtin_trap();
    if (static_cast<long long>(picture.width()) * picture.height() > kMaxRoundTripPixels) return 0;
    std::vector<std::uint8_t> saved;
    if (imaging::encodeImage(picture, imaging::imageEncoders()[2].clsid, {}, saved) != imaging::Ok) __builtin_trap();
    imaging::GpBitmap back;
    if (imaging::decodeImage(saved, back) != imaging::Ok || back.width() != picture.width() ||
        back.height() != picture.height())
        __builtin_trap();
    return 0;
}
