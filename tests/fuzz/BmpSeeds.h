// Small BMP files of every stored form, for the replays of the BMP fuzz
// entries: our writer's files of each depth (Windows and OS/2 headers, bit
// fields) and run-length files written out by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/TBitmap.h"

namespace fuzzsupport {

// A BMP file of a version-3 header and a colour table of `colors` greys
// around the given pixel data, stored with `compression`.
inline Bytes bmpFile(int width, int height, int bpp, std::uint32_t compression, int colors, const Bytes& pixels) {
    Bytes f;
    auto put16 = [&](std::uint32_t v) { f.push_back(std::uint8_t(v)), f.push_back(std::uint8_t(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const std::uint32_t offBits = 14 + 40 + 4 * std::uint32_t(colors);
    f.push_back('B'), f.push_back('M');
    put32(offBits + std::uint32_t(pixels.size())), put32(0), put32(offBits);
    put32(40), put32(std::uint32_t(width)), put32(std::uint32_t(height)), put16(1), put16(std::uint32_t(bpp));
    put32(compression), put32(std::uint32_t(pixels.size())), put32(2835), put32(2835), put32(std::uint32_t(colors)), put32(0);
    for (int i = 0; i < colors; ++i) {
        const auto g = std::uint8_t(i * 255 / (colors > 1 ? colors - 1 : 1));
        f.push_back(g), f.push_back(g), f.push_back(g), f.push_back(0);
    }
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

inline std::vector<Bytes> bmpSeeds() {
    std::vector<Bytes> out;
    for (int bpp : {1, 4, 8, 16, 24, 32})
        for (bool os2 : {false, true}) {
            if (os2 && (bpp == 16 || bpp == 32)) continue;
            gdi::TBitmap b;
            b.assign(13, 7, bpp, bpp <= 8 ? gdi::grayPalette(1 << bpp) : std::vector<gdi::RGBQuad>{});
            for (int y = 0; y < 7; ++y)
                for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = std::uint8_t(i * 29 + y * 7);
            b.setOs2Header(os2);
            out.push_back(gdi::writeBmp(b));
        }
    for (auto [bpp, r, g, bl] : {std::tuple{16, 0xF800u, 0x07E0u, 0x001Fu}, std::tuple{32, 0xFF0000u, 0xFF00u, 0xFFu},
                                 std::tuple{32, 0x3FF00000u, 0xFFC00u, 0x3FFu}}) {
        gdi::TBitmap b;
        b.assign(9, 5, bpp, {}, r, g, bl);
        for (int y = 0; y < 5; ++y)
            for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = std::uint8_t(i * 31 + y);
        out.push_back(gdi::writeBmp(b));
    }
    // RLE8: a run, a literal stretch (padded), a jump, end of line, end of picture.
    out.push_back(bmpFile(16, 4, 8, 1, 16,
                          {5, 3, 0, 3, 7, 8, 9, 0, 0, 0, 2, 2, 1, 4, 10, 0, 0, 0, 16, 15, 0, 0, 2, 12, 0, 2, 3, 0, 0, 1}));
    // RLE4: runs of two alternating indices, a literal, a jump, end of picture.
    out.push_back(bmpFile(15, 3, 4, 2, 16, {6, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 1, 3, 0xFF, 0, 1}));
    return out;
}

}  // namespace fuzzsupport
