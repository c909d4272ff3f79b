// Runs the EPS fuzz entry (the Image and GDI objects' readers) over EPS files
// of our own: TIFF, BMP and GIF previews behind the binary header, the kept
// reproducers, and deterministic mutations of them all, chiefly the header's
// offsets and lengths set to the edges. Under the sanitizer build any read
// outside the data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include <string>

#include "BmpSeeds.h"
#include "GifSeeds.h"
#include "tiff/TIFFWriter.h"

using namespace fuzzsupport;

namespace {

// The binary header, the PostScript, then the preview.
Bytes epsFile(const Bytes& preview) {
    const std::string postscript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 8\nshowpage\n";
    const std::uint32_t psAt = 32, previewAt = psAt + std::uint32_t(postscript.size());
    Bytes f;
    f.reserve(psAt + postscript.size() + preview.size());
    f.resize(psAt);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = std::uint8_t(v >> (8 * i));
    };
    put32(0, 0xC6D3D0C5), put32(4, psAt), put32(8, std::uint32_t(postscript.size()));
    put32(20, previewAt), put32(24, std::uint32_t(preview.size())), f[28] = f[29] = 0xFF;
    f.insert(f.end(), postscript.begin(), postscript.end());
    f.insert(f.end(), preview.begin(), preview.end());
    return f;
}

}  // namespace

TEST(EpsFuzzReplay, OwnFilesAndMutationsEndCleanly) {
    std::vector<Bytes> seeds;
    for (int bpp : {1, 8, 24}) {
        gdi::TBitmap b;
        b.assign(12, 6, bpp, bpp == 24 ? std::vector<gdi::RGBQuad>{} : gdi::grayPalette(1 << bpp));
        for (int y = 0; y < 6; ++y)
            for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = std::uint8_t(i * 13 + y);
        for (bool lzw : {false, true}) seeds.push_back(epsFile(tiffcodec::TIFFWriter::encode(b, lzw)));
    }
    seeds.push_back(epsFile(bmpSeeds().front()));
    seeds.push_back(epsFile(gifSeeds().front()));
    for (Bytes& f : keptSeeds("eps")) seeds.push_back(std::move(f));
    EXPECT_GT(replay(seeds, 32), 300u);
}
