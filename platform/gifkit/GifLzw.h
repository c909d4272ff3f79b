// The variable-length-code LZW of the GIF format, as the GIF89a document
// describes it: codes packed least significant bit first into data sub-blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gifkit {

// Appends a table-based image data block for the colour indices: the minimum
// code size byte, the codes in sub-blocks of at most 255 bytes, and the block
// terminator. minCodeSize is 2..8; every index must be below 1 << minCodeSize.
void appendLzwImageData(std::vector<std::uint8_t>& out, const std::uint8_t* indices, std::size_t count,
                        int minCodeSize);

}  // namespace gifkit
