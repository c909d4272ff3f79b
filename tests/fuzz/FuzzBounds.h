// What every decoder fuzz entry shares: a small raster bound, so each input's
// work stays small and a slow unit is a real finding rather than a large
// picture the limits allow; and the format's signature put in front of the
// input, so that mutations of it reach the decoder instead of the dispatch.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

namespace pixfuzz {

// 16 MiB of pixels (2048 x 2048 at 32 bits), set before the limits are first
// read; a bound given in the environment stays.
inline void boundRasters() {
    static const bool once = [] { return ::setenv("PIXMORA_MAX_RASTER_BYTES", "16777216", 0) == 0; }();
    (void)once;
}

// The input with its first bytes made the signature (too short an input gets
// the signature alone before it).
inline std::vector<std::uint8_t> withSignature(std::span<const std::uint8_t> in,
                                               std::initializer_list<std::uint8_t> signature) {
    std::vector<std::uint8_t> out(in.begin(), in.end());
    if (out.size() < signature.size()) out.insert(out.begin(), signature.size() - out.size(), 0);
    std::memcpy(out.data(), signature.begin(), signature.size());
    return out;
}

}  // namespace pixfuzz
