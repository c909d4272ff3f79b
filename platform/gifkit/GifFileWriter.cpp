/*
 * Appends the blocks of a GIF to the caller's byte vector as each method is called, so the order
 * of calls is the order in the file: header first, an optional loop block, then for each picture
 * an optional graphic control followed by its image, and the trailer last. The header also leaves
 * behind the depth of the global table, which images without a table of their own rely on.
 */
#include "platform/gifkit/GifFileWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/gifkit/GifLzw.h"

namespace gifkit {

// The limit of 8 matches the largest table, 256 entries; 0 to 2 entries give 1 bit, 5 give 3.
int GifFileWriter::tableBits(std::size_t n) {
    int bits = 1;
    while ((std::size_t{1} << bits) < n && bits < 8) ++bits;
    return bits;
}

void GifFileWriter::word(std::uint16_t w) {
    byte(static_cast<std::uint8_t>(w));
    byte(static_cast<std::uint8_t>(w >> 8));
}

void GifFileWriter::colorTable(const std::vector<gdi::RGBQuad>& table, int bits) {
    const std::size_t entries = std::size_t{1} << bits;
    for (std::size_t i = 0; i < entries; ++i) {
        // The size field can only state a power of two, so 5 colours at 3 bits are followed by 3
        // black entries.
        gdi::RGBQuad q = i < table.size() ? table[i] : gdi::RGBQuad{0, 0, 0, 0};
        byte(q.red);
        byte(q.green);
        byte(q.blue);
    }
}

void GifFileWriter::header(bool gif89a, int width, int height, const std::vector<gdi::RGBQuad>& globalTable,
                           std::uint8_t backgroundIndex) {
    const char* signature = gif89a ? "GIF89a" : "GIF87a";
    out_.insert(out_.end(), signature, signature + 6);
    word(static_cast<std::uint16_t>(width));
    word(static_cast<std::uint16_t>(height));
    // Depths are stored less one: 8 bits make the flag byte 0xF7.
    globalBits_ = tableBits(globalTable.size());
    // Global table present, colour resolution = table depth, not sorted.
    byte(static_cast<std::uint8_t>(0x80 | ((globalBits_ - 1) << 4) | (globalBits_ - 1)));
    byte(backgroundIndex);
    byte(0);  // no pixel aspect ratio given
    colorTable(globalTable, globalBits_);
}

void GifFileWriter::loopExtension(std::uint16_t repeatCount) {
    static const char kApplication[] = "NETSCAPE2.0";
    out_.insert(out_.end(), {0x21, 0xFF, 0x0B});
    out_.insert(out_.end(), kApplication, kApplication + 11);
    out_.insert(out_.end(), {0x03, 0x01});
    word(repeatCount);
    byte(0);
}

void GifFileWriter::graphicControl(std::uint16_t delay, int transparentIndex) {
    out_.insert(out_.end(), {0x21, 0xF9, 0x04});
    byte(transparentIndex >= 0 ? 0x01 : 0x00);  // no disposal given, no user input
    word(delay);
    // Without transparency the flag above is clear and this index is a mere filler.
    byte(static_cast<std::uint8_t>(std::max(transparentIndex, 0)));
    byte(0);
}

void GifFileWriter::image(const IndexedPicture& picture, bool localTable) {
    byte(0x2C);
    word(0);
    word(0);
    word(static_cast<std::uint16_t>(picture.width));
    word(static_cast<std::uint16_t>(picture.height));
    int bits = globalBits_;
    if (localTable) {
        bits = tableBits(picture.palette.size());
        byte(static_cast<std::uint8_t>(0x80 | (bits - 1)));
        colorTable(picture.palette, bits);
    } else {
        byte(0);
    }
    // GIF's LZW starts at 2 bits even when the table has a depth of 1.
    appendLzwImageData(out_, picture.indices.data(), picture.indices.size(), std::max(bits, 2));
}

void GifFileWriter::trailer() { byte(0x3B); }

}  // namespace gifkit
