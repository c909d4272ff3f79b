// Fuzz entry point for PNG files through the imaging library (the GDI
// object's reader). libpng refuses a chunk whose checksum is wrong, which
// would stop nearly every mutation at the first chunk; so the input is read
// once as it is and, when a checksum was wrong, once more with every chunk's
// checksum made right. Built with libFuzzer under clang; the normal suite
// replays it (imaging_fuzz_replay.cpp).
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "imaging_fuzz.h"

namespace {

// Sets the checksum of each whole chunk after the signature; true when one changed.
bool fixChecksums(std::vector<std::uint8_t>& png) {
    bool changed = false;
    std::size_t at = 8;
    while (png.size() - at >= 12) {
        const std::uint64_t length = std::uint64_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        const std::uint32_t crc = std::uint32_t(crc32(0, png.data() + at + 4, uInt(length + 4)));
        std::uint8_t* stored = png.data() + at + 8 + length;
        const std::uint8_t want[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                                      std::uint8_t(crc)};
        if (std::memcmp(stored, want, 4) != 0) {
            std::memcpy(stored, want, 4);
            changed = true;
        }
        at += 12 + std::size_t(length);
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pixfuzz::boundRasters();
    std::vector<std::uint8_t> png =
        pixfuzz::withSignature({data, size}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    pixfuzz::decodeAs(png);
    if (fixChecksums(png)) pixfuzz::decodeAs(png);
    return 0;
}
