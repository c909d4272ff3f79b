// Fuzz entry point for TIFF files through the imaging library (the GDI
// object's reader, libtiff over memory; the system's own TIFF codec is
// tiff_fuzz's), in both byte orders as the input's first byte says. Built
// with libFuzzer under clang; the normal suite replays it
// (imaging_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 'M')
        pixfuzz::decodeAs({data, size}, {'M', 'M', 0, 42});
    else
        pixfuzz::decodeAs({data, size}, {'I', 'I', 42, 0});
    return 0;
}
