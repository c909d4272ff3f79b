// Fuzz entry point for icon files through the imaging library (the GDI
// object's reader): the directory, the choice of entry, bitmap entries with
// their masks and PNG entries. Built with libFuzzer under clang; the normal
// suite replays it (imaging_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pixfuzz::decodeAs({data, size}, {0, 0, 1, 0});
    return 0;
}
