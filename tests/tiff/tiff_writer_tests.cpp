/*
 * Holds TIFFWriter to an exact file layout and exact pixel bytes. The tests encode small pictures
 * in memory, then read header values at fixed offsets or parse the directory with TIFD to find the
 * strips, and the compressed data is decoded again with TLZW. Others go through files with
 * saveTiff() and loadTiff(), including paths that cannot be written. The last test compares
 * digests of whole files, so a change of a single output byte shows up there even when the picture
 * still reads correctly.
 */
#include "tiff/TIFFWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/gdi/Palettes.h"
#include "platform/ole/Error.h"
#include "tests/tiff/TiffTestUtil.h"
#include "tiff/TIFD.h"
#include "tiff/TLZW.h"
#include "tiff/TiffFile.h"

using namespace tifftest;
using tiffcodec::TIFD;
using tiffcodec::TIFFWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint32_t u32(const Bytes& f, std::size_t at) {
    // The top byte is cast before the shift because a std::uint8_t is promoted to int, and 0x80 or
    // more shifted by 24 would reach the sign bit.
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | std::uint32_t(f[at + 3]) << 24;
}

// Red is x, green is y and blue is x ^ y, so a byte found in the file tells which pixel it came
// from. Coordinates above 255 would wrap.
gdi::TBitmap rgbPicture(int w, int h) {
    gdi::TBitmap b;
    b.assign(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, static_cast<gdi::TColor>(rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                                          static_cast<std::uint8_t>(x ^ y))));
    return b;
}

// The bytes of row y of an uncompressed single-strip file.
Bytes firstStripRow(const Bytes& f, std::size_t rowBytes, int y) {
    // The writer puts the directory at offset 8. Rows in the file follow each other without
    // padding, so row y starts rowBytes * y into the strip; this holds for rows of the first strip
    // alone.
    TIFD d = TIFD::parse(f, 8);
    auto at = f.begin() + d.stripOffsets[0] + rowBytes * y;
    return Bytes(at, at + static_cast<std::ptrdiff_t>(rowBytes));
}

}  // namespace

TEST(TIFFWriter, UncompressedLayout) {
    Bytes one = TIFFWriter::encode(rgbPicture(100, 100), false);
    EXPECT_EQ(one.size(), 182u + 30000u);
    // Entry i starts at 10 + 12 * i and its value field is the last 4 of its 12 bytes, hence the +
    // 8. Entry 7 is StripOffsets, entry 11 StripByteCounts and entry 4 Compression.
    EXPECT_EQ(u32(one, 10 + 12 * 7 + 8), 182u) << "StripOffsets holds the strip";
    EXPECT_EQ(u32(one, 10 + 12 * 11 + 8), 30000u) << "StripByteCounts holds its size";
    EXPECT_EQ(u32(one, 10 + 12 * 4 + 8), 1u) << "Compression 1";
    EXPECT_EQ(Bytes(one.begin() + 182 + 3 * 5, one.begin() + 182 + 3 * 6), (Bytes{5, 0, 5})) << "red, green, blue";

    Bytes four = TIFFWriter::encode(rgbPicture(200, 200), false);
    EXPECT_EQ(four.size(), 214u + 120000u);
    // With four strips the values no longer fit the entries, which now point to two arrays behind
    // the directory: offsets at 182 and, 16 bytes on, counts at 198. The pixels start after both,
    // at 214.
    EXPECT_EQ(u32(four, 10 + 12 * 7 + 8), 182u);
    EXPECT_EQ(u32(four, 10 + 12 * 11 + 8), 198u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(u32(four, 182 + 4 * i), 214u + 32400u * i);
        EXPECT_EQ(u32(four, 198 + 4 * i), i < 3 ? 32400u : 22800u);
    }
    EXPECT_EQ(four[214 + 32400], 0) << "strip 1 starts with row 54, pixel 0: red 0";
    EXPECT_EQ(four[214 + 32400 + 1], 54);
}

TEST(TIFFWriter, CompressedStripsFollowEachOtherAtEvenOffsets) {
    gdi::TBitmap pic = rgbPicture(200, 200);
    Bytes f = TIFFWriter::encode(pic, true);
    TIFD d = TIFD::parse(f, 8);
    ASSERT_EQ(d.stripCount(), 4u);
    EXPECT_EQ(d.compression, 5u);
    EXPECT_EQ(d.stripOffsets[0], 214u);
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        std::uint32_t end = d.stripOffsets[i] + d.stripByteCounts[i];
        // A strip that ends at an odd offset is followed by one filler byte: an end of 1001 puts
        // the next strip at 1002. The byte counts leave the filler out, and none follows the last
        // strip.
        EXPECT_EQ(d.stripOffsets[i + 1], end + (end & 1));
    }
    EXPECT_EQ(f.size(), std::size_t(d.stripOffsets[3]) + d.stripByteCounts[3]);
    // Strip 1 holds rows 54 to 107, each of 200 * 3 = 600 bytes. The buffer has exactly that size,
    // so decode() must fill it completely.
    Bytes rows(54 * 600);
    tiffcodec::TLZW lzw;
    EXPECT_EQ(lzw.decode(Bytes(f.begin() + d.stripOffsets[1], f.begin() + d.stripOffsets[1] + d.stripByteCounts[1]), rows), rows.size());
    EXPECT_EQ(rows[3 * 7 + 1], 54) << "row 54, pixel 7, green";

    Bytes single = TIFFWriter::encode(rgbPicture(30, 20), true);
    TIFD s = TIFD::parse(single, 8);
    ASSERT_EQ(s.stripCount(), 1u);
    EXPECT_EQ(s.stripOffsets[0], 182u);
    EXPECT_EQ(single.size(), 182u + s.stripByteCounts[0]) << "the encoded length is put into entry 11";
}

TEST(TIFFWriter, PixelValuesOfEachRasterFormat) {
    // 1 bit: black text on white is written as 1 bits on 0 bits (WhiteIsZero),
    // whichever order the raster's own table has.
    for (bool whiteFirst : {false, true}) {
        gdi::TBitmap b;
        b.assign(10, 1, 1, whiteFirst ? std::vector<gdi::RGBQuad>{{255, 255, 255, 0}, {0, 0, 0, 0}} : gdi::blackWhitePalette());
        b.fill(0xFFFFFF);
        b.setPixel(1, 0, 0);
        b.setPixel(9, 0, 0);
        Bytes f = TIFFWriter::encode(b, false);
        EXPECT_EQ(TIFD::parse(f, 8).photometric, 0u);
        // Pixels 1 and 9 are each the second pixel of their byte, bit 0x40. Ten pixels take two
        // bytes, and the six unused bits stay 0.
        EXPECT_EQ(firstStripRow(f, 2, 0), (Bytes{0x40, 0x40}));
    }
    // 8 bits: colours become the index of the nearest gray.
    gdi::TBitmap pal;
    pal.assign(3, 1, 8, {{0, 0, 255, 0}, {200, 100, 0, 0}, {255, 255, 255, 0}});
    pal.scanLine(0)[1] = 1, pal.scanLine(0)[2] = 2;
    Bytes f8 = TIFFWriter::encode(pal, false);
    EXPECT_EQ(TIFD::parse(f8, 8).photometric, 1u);
    // The gray nearest to a colour by squared distance is the mean of its channels: 255 / 3 = 85
    // for the first entry and (200 + 100 + 0) / 3 = 100 for the second.
    EXPECT_EQ(firstStripRow(f8, 3, 0), (Bytes{85, 100, 255}));
    // 4 bits: the nearest of the grays 17k.
    gdi::TBitmap sys;
    sys.assign(4, 1, 4, gdi::systemPalette16());
    sys.scanLine(0)[0] = 0x1F, sys.scanLine(0)[1] = 0x78;  // maroon, white, silver, gray
    Bytes f4 = TIFFWriter::encode(sys, false);
    // Maroon has a mean of 42.7, nearer to 51 (3) than to 34 (2). White is 15, silver 192 is
    // nearest to 187 (11) and gray 128 to 136 (8), which packs into 3F B8.
    EXPECT_EQ(firstStripRow(f4, 2, 0), (Bytes{0x3F, 0xB8}));
    // Formats a TIFF of ours cannot hold go out as 24-bit RGB; the raster stays.
    gdi::TBitmap device;
    device.assignDevice(2, 1);
    device.setPixel(0, 0, static_cast<gdi::TColor>(rgb(1, 2, 3)));
    Bytes fd = TIFFWriter::encode(device, false);
    EXPECT_EQ(TIFD::parse(fd, 8).bitsPerPixel, 24u);
    EXPECT_EQ(firstStripRow(fd, 6, 0), (Bytes{1, 2, 3, 0, 0, 0}));
    // encode() must not convert the caller's own bitmap on the way to 24 bits.
    EXPECT_EQ(device.pixelFormat(), gdi::PixelFormat::Device);
}

TEST(TIFFWriter, WhatWeWriteReadsBackUnchanged) {
    TempDir dir;
    // 123 pixels: padded rows at every depth but 1 bit; 128: rows back to back.
    for (int width : {123, 128})
    for (int bpp : {1, 4, 8, 24}) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(bpp) + (compress ? " LZW" : " plain"));
            gdi::TBitmap b;
            std::vector<gdi::RGBQuad> table = bpp == 1 ? gdi::blackWhitePalette() : bpp == 24 ? std::vector<gdi::RGBQuad>{} : gdi::grayPalette(1 << bpp);
            b.assign(width, 300, bpp, table);
            // The loop runs over the whole stride, so padding bytes get values too. A writer that
            // took them for pixels would shift the rows that follow.
            for (int y = 0; y < 300; ++y)
                for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = static_cast<std::uint8_t>(i * 31 + y * 7);
            std::string path = (dir / "rt.tif");
            ASSERT_EQ(tiffcodec::saveTiff(b, path, compress), 1);
            gdi::TBitmap back;
            ASSERT_EQ(tiffcodec::loadTiff(path, back), 1);
            EXPECT_EQ(back.bitsPerPixel(), bpp);
            EXPECT_EQ(rgbOf(back), rgbOf(b));
        }
    }
}

TEST(TIFFWriter, Failures) {
    TempDir dir;
    gdi::TBitmap empty;
    std::string path = (dir / "e.tif");
    try {
        tiffcodec::saveTiff(empty, path, true);
        // Reached when saveTiff() does not throw; without it the test would pass in silence.
        ADD_FAILURE();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    // The error has to come before the file is created, so that no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    // A path that cannot be opened is reported by the return value 0, unlike the empty bitmap
    // above, which throws.
    EXPECT_EQ(tiffcodec::saveTiff(rgbPicture(2, 2), (dir / "no/such/folder.tif"), true), 0);
    EXPECT_EQ(tiffcodec::saveTiff(rgbPicture(2, 2), (dir / ""), true), 0) << "a folder";
}

namespace {

// FNV-1a, 64 bits: a digest of a whole file, to hold a writer to the bytes it
// wrote before any change to how it is built.
std::uint64_t digest(const Bytes& b) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    // The XOR comes before the multiplication, which is what makes this the 1a variant. The
    // product is meant to wrap at 64 bits.
    for (std::uint8_t c : b) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// A made photograph with graphics on it: gradients with a little noise, and
// flat blocks, so that the LZW strips fill the code table and start over.
gdi::TBitmap madePicture(int w, int h) {
    gdi::TBitmap b;
    b.assign(w, h, 24);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The seed advances on flat pixels too, and its unsigned overflow is well defined, so
            // the noise is the same on every platform.
            seed = seed * 1103515245u + 12345u;
            const bool flat = (x / 64 + y / 48) % 3 == 0;
            // The top four bits of the seed give 0 to 15, so the noise runs from -8 to 7. The sums
            // below are clamped because a value such as 255 + 7 would wrap to 6 in a byte.
            const int noise = flat ? 0 : static_cast<int>(seed >> 28) - 8;
            row[3 * x] = static_cast<std::uint8_t>(flat ? 200 : std::clamp((x + y) * 255 / (w + h) + noise, 0, 255));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(x * 255 / w + noise, 0, 255));
        }
    }
    return b;
}

}  // namespace

TEST(TIFFWriter, FilesAreByteForByteThoseOfTheReferenceWriter) {
    // Digests of what the writer made of these pictures before it was last
    // reworked for speed: a faster writer must still write the same files.
    struct Case {
        const char* name;
        int w, h;
        gdi::PixelFormat format;
        std::uint64_t plain, lzw;
    };
    // For 24 bits, 517 pixels make 1551 bytes, which is no multiple of 4 and needs padding in the
    // raster, while 512 pixels make 1536 and need none.
    const std::vector<Case> cases = {
        {"24-bit, rows padded", 517, 203, gdi::PixelFormat::Bits24, 0x844B7EA5931DC47Aull, 0x597115A4E398606Aull},
        {"24-bit, rows unpadded", 512, 150, gdi::PixelFormat::Bits24, 0x5EC43D21E511386Dull, 0x3A8D799A996701EFull},
        {"device", 333, 101, gdi::PixelFormat::Device, 0x62B0D087A6862D17ull, 0x99072C73CE2AFD00ull},
        {"32-bit", 128, 300, gdi::PixelFormat::Bits32, 0x0C57FCD4A007DCCBull, 0x771BA4D41D261C94ull},
        {"16-bit", 250, 90, gdi::PixelFormat::Bits16, 0x4E03CA852102A440ull, 0xB08E44986AFBD72Bull},
        {"15-bit", 250, 90, gdi::PixelFormat::Bits15, 0xD7C9CCF0E3B3B77Aull, 0x23BCECFC6DFB2DD7ull},
        {"8-bit", 301, 211, gdi::PixelFormat::Bits8, 0xA54E099E7222A7B7ull, 0xF0BCD923A386B625ull},
        {"4-bit", 301, 211, gdi::PixelFormat::Bits4, 0x6531BB836A249EE7ull, 0xF31FB780D59D2C32ull},
        {"1-bit", 1003, 77, gdi::PixelFormat::Bits1, 0xE7F8DCC445147530ull, 0xCE40B4D18565108Cull},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::TBitmap pic = madePicture(c.w, c.h);
        // Each picture is made at 24 bits and converted here, so the digests also depend on how
        // setPixelFormat() picks its colours.
        pic.setPixelFormat(c.format);
        EXPECT_EQ(digest(TIFFWriter::encode(pic, false)), c.plain);
        EXPECT_EQ(digest(TIFFWriter::encode(pic, true)), c.lzw);
        std::string path = dir / "ref.tif";
        ASSERT_EQ(tiffcodec::saveTiff(pic, path, true), 1);
        EXPECT_EQ(digest(readFile(path)), c.lzw) << "the file holds what encode() gives";
    }
}
