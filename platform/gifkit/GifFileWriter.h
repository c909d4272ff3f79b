// The blocks of a GIF file, written byte for byte as the GIF89a document lays
// them out: header and logical screen, the looping application extension,
// graphic control extensions, images with their colour tables, the trailer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gifkit/ColorReduction.h"

namespace gifkit {

class GifFileWriter {
public:
    explicit GifFileWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // "GIF87a" or "GIF89a", the logical screen descriptor and the global colour table.
    void header(bool gif89a, int width, int height, const std::vector<gdi::RGBQuad>& globalTable,
                std::uint8_t backgroundIndex);
    // 21 FF 0B "NETSCAPE2.0" 03 01 <count, little-endian> 00
    void loopExtension(std::uint16_t repeatCount);
    // delay in hundredths of a second; transparentIndex < 0: no transparency.
    void graphicControl(std::uint16_t delay, int transparentIndex);
    // Image descriptor at (0, 0), the local colour table if asked for, the LZW data.
    void image(const IndexedPicture& picture, bool localTable);
    void trailer();

    // Bits of a colour table holding n entries: the least b >= 1 with 2^b >= n.
    static int tableBits(std::size_t n);

private:
    void byte(std::uint8_t b) { out_.push_back(b); }
    void word(std::uint16_t w);
    void colorTable(const std::vector<gdi::RGBQuad>& table, int bits);

    std::vector<std::uint8_t>& out_;
    int globalBits_ = 1;
};

}  // namespace gifkit
