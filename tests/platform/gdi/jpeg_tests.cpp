// The JPEG component: the quality rule, baseline JFIF output that libjpeg's own
// tools agree with, colour and greyscale decoding, and data libjpeg rejects.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include "platform/gdi/TJPEGImage.h"
#include "platform/ole/Error.h"
#include "TestSupport.h"

using pixtest::errorOf;
using pixtest::TempDir;

using pixtest::readFile;
using pixtest::writeFile;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using gdi::TBitmap;
using gdi::TJPEGImage;

const fs::path kCorpus = pixtest::corpusDir("jpeg-exif");

gdi::TColor rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// A smooth colour picture in the layout given.
TBitmap picture(int w, int h, gdi::PixelFormat format = gdi::PixelFormat::Bits24) {
    // Red rises along x, green along y, and blue drifts around 128; at 123 x 77 it stays between
    // 109 and 158, so no channel overflows. Smooth shades lose little in JPEG, which the quality
    // floors in the tests below rely on.
    TBitmap b;
    b.assign(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, rgb(x * 255 / w, y * 255 / h, 128 + (x - y) / 4));
    if (format == gdi::PixelFormat::Device) {
        TBitmap d;
        d.assignDevice(w, h);
        gdi::blit(d, 0, 0, b);
        return d;
    }
    b.setPixelFormat(format);
    return b;
}

// The raster's colours as a binary PPM.
Bytes ppmOf(const TBitmap& b) {
    std::string head = "P6\n" + std::to_string(b.width()) + " " + std::to_string(b.height()) + "\n255\n";
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            gdi::TColor c = b.pixel(x, y);
            // A colour holds red in its low byte, so shifts of 0, 8 and 16 give the red, green,
            // blue order that PPM wants.
            out.insert(out.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
        }
    return out;
}

// Answers 0 when the command succeeded. A tool that is not installed gives another value, and the
// ASSERT_EQ around the call then ends the test.
int run(const std::string& command) { return std::system(command.c_str()); }

// Peak signal-to-noise ratio in decibels over all three channels: a mean squared error of 65 gives
// 10 * log10(65025 / 65), about 30. The floor of 1e-9 avoids a division by zero, so equal pictures
// give about 138. Both pictures must have the same size.
double psnr(const TBitmap& a, const TBitmap& b) {
    double sq = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int s : {0, 8, 16}) {
                int d = ((a.pixel(x, y) >> s) & 0xFF) - ((b.pixel(x, y) >> s) & 0xFF);
                sq += d * d;
            }
    return 10 * std::log10(255.0 * 255 / std::max(sq / (a.width() * a.height() * 3.0), 1e-9));
}

TEST(JpegQuality, LowByteThenOneToHundred) {
    struct Case { std::int32_t value; int quality; };
    // The low byte is taken first and then limited to 1 to 100: 300 is 256 + 44 and gives 44, 256
    // leaves 0 and gives 1, -1 leaves 255 and gives 100. Limiting first would turn 300 into 100.
    const Case cases[] = {{90, 90}, {300, 44}, {256, 1}, {0, 1}, {-1, 100}, {101, 100}, {255, 100}, {355, 99}, {1, 1}};
    for (const auto& c : cases) EXPECT_EQ(gdi::jpegQualityFrom(c.value), c.quality) << c.value;
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.compressionQuality(), 90);
    jpeg.setCompressionQuality(0);
    EXPECT_EQ(jpeg.compressionQuality(), 1);
}

// Our encoder with default settings writes what cjpeg writes from the same
// pixels at the same quality, byte for byte; djpeg decodes it to what we decode.
TEST(JpegCompress, SameAsLibjpegsOwnTools) {
    TempDir dir;
    TBitmap source = picture(123, 77);
    writeFile(dir / "in.ppm", ppmOf(source));
    for (int quality : {1, 44, 75, 90, 100}) {
        TJPEGImage jpeg;
        jpeg.setCompressionQuality(quality);
        Bytes ours = jpeg.compress(source);
        std::string q = std::to_string(quality);
        ASSERT_EQ(run("cjpeg -baseline -quality " + q + " " + (dir / "in.ppm") + " > " + (dir / "cjpeg.jpg")), 0);
        // Equal bytes need the same arithmetic on both sides, so a mismatch can also come from a
        // cjpeg built on another JPEG library than the one linked here.
        EXPECT_EQ(ours, readFile(dir / "cjpeg.jpg")) << quality;

        writeFile(dir / "ours.jpg", ours);
        ASSERT_EQ(run("djpeg -pnm " + (dir / "ours.jpg") + " > " + (dir / "djpeg.ppm")), 0);
        TBitmap decoded;
        TJPEGImage::decompress(ours, decoded);
        // Comparing whole PPM files covers the size as well as the pixels, since the header holds
        // width and height.
        EXPECT_EQ(ppmOf(decoded), readFile(dir / "djpeg.ppm")) << quality;
        EXPECT_EQ(decoded.bitsPerPixel(), 24);
        EXPECT_FALSE(decoded.isDevice());
    }
}

TEST(JpegCompress, EveryRasterFormatIsTakenAsColour) {
    using gdi::PixelFormat;
    const PixelFormat formats[] = {PixelFormat::Device, PixelFormat::Bits1, PixelFormat::Bits4, PixelFormat::Bits8,
                                   PixelFormat::Bits15, PixelFormat::Bits16, PixelFormat::Bits24, PixelFormat::Bits32};
    for (PixelFormat f : formats) {
        TBitmap source = picture(64, 40, f);
        TJPEGImage jpeg;
        jpeg.setCompressionQuality(95);
        Bytes bytes = jpeg.compress(source);
        ASSERT_GT(bytes.size(), 100u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        // The start marker, the APP0 marker and the segment length take two bytes each, which puts
        // the JFIF tag at offset 6.
        EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
        TBitmap back;
        TJPEGImage::decompress(bytes, back);
        EXPECT_EQ(back.bitsPerPixel(), 24) << int(f);  // colour, whatever the source was
        // A one-bit source consists of hard jumps between two colours, which JPEG keeps far worse
        // than smooth shades, hence the lower floor.
        EXPECT_GT(psnr(source, back), f == PixelFormat::Bits1 ? 15.0 : 25.0) << int(f);
        // Taken a band of rows at a time, the picture encodes to the bytes of
        // its whole 24-bit conversion.
        TBitmap converted = source;
        converted.setPixelFormat(PixelFormat::Bits24);
        EXPECT_EQ(bytes, jpeg.compress(converted)) << int(f);
    }
}

// The stream comes out the same whatever the sink does with it, and a sink
// that cannot take the bytes fails the encoding with the system's own text.
TEST(JpegCompress, EncoderHandsTheStreamOnAndReportsASinkThatFails) {
    TBitmap source = picture(400, 300);
    // A fixed seed gives the same noise on each run. The top byte of the generator is used because
    // its low bits repeat after short periods.
    std::uint32_t seed = 1;
    for (int y = 0; y < source.height(); ++y)  // noise: several 64 KB buffers at quality 100
        for (std::ptrdiff_t i = 0; i < 3 * source.width(); ++i) source.scanLine(y)[i] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(100);
    const Bytes whole = jpeg.compress(source);
    // The sink tests below need more than two full buffers; with less, the sink might not be
    // called a third time.
    ASSERT_GT(whole.size(), 65536u * 2);

    Bytes pieces;
    std::size_t calls = 0;
    gdi::TJPEGEncoder encoder(source, 100);
    encoder.write([&](std::span<const std::uint8_t> b) {
        ++calls;
        pieces.insert(pieces.end(), b.begin(), b.end());
        return true;
    });
    EXPECT_EQ(pieces, whole);
    EXPECT_GT(calls, 2u);

    for (std::size_t failAt : {std::size_t(1), std::size_t(2)}) {
        std::size_t n = 0;
        gdi::TJPEGEncoder failing(source, 100);
        // The sink accepts until call number failAt: with 1 it refuses at once, with 2 it takes
        // one buffer first.
        EXPECT_EQ(errorOf([&] { failing.write([&](std::span<const std::uint8_t>) { return ++n < failAt; }); }),
                  "Stream write error");
        EXPECT_EQ(n, failAt) << "nothing is handed on after a refusal";
    }
    // What libjpeg refuses about the picture shows when the encoder is made.
    TBitmap tooWide;
    // A JPEG frame header stores the width in 16 bits, at most 65535, so 70000 cannot be written.
    // Here write is never called; the constructor alone must throw.
    tooWide.assign(70000, 1, 24);
    // rfind with position 0 looks at the start of the string only, so a result of 0 means the
    // message begins with this prefix.
    EXPECT_EQ(errorOf([&] { gdi::TJPEGEncoder e(tooWide, 90); }).rfind("JPEG error #", 0), 0u);
}

TEST(JpegDecompress, GreyscaleGivesEightBitsWithGreyPalette) {
    TempDir dir;
    TBitmap source = picture(50, 30);
    writeFile(dir / "in.ppm", ppmOf(source));
    ASSERT_EQ(run("cjpeg -grayscale -quality 90 " + (dir / "in.ppm") + " > " + (dir / "g.jpg")), 0);
    ASSERT_EQ(run("djpeg -pnm " + (dir / "g.jpg") + " > " + (dir / "g.pgm")), 0);
    TBitmap grey;
    TJPEGImage::decompress(readFile(dir / "g.jpg"), grey);
    ASSERT_EQ(grey.bitsPerPixel(), 8);
    // The loop below indexes 256 entries, so a shorter palette must stop the test here.
    ASSERT_EQ(grey.palette().size(), 256u);
    // Entry i is the grey of level i, so a pixel's index is also its brightness and can be
    // compared directly with the PGM samples below.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(grey.palette()[i], (gdi::RGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0}));
    Bytes pgm = readFile(dir / "g.pgm");
    // The pixels are the last 50 * 30 = 1500 bytes, so counting from the end avoids parsing the
    // PGM header.
    std::size_t offset = pgm.size() - 50 * 30;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(grey.scanLine(y)[x], pgm[offset + y * 50 + x]);
}

TEST(JpegDecompress, ProgressiveAndCmykFiles) {
    TempDir dir;
    TBitmap source = picture(60, 44);
    writeFile(dir / "in.ppm", ppmOf(source));
    ASSERT_EQ(run("cjpeg -progressive -quality 95 " + (dir / "in.ppm") + " > " + (dir / "p.jpg")), 0);
    // The four-channel file has to come back as ordinary colour. It is compared with the original
    // picture, so inks taken the wrong way round would fall below the floor.
    ASSERT_EQ(run("convert " + (dir / "in.ppm") + " -quality 95 -colorspace CMYK " + (dir / "c.jpg")), 0);
    for (const char* name : {"p.jpg", "c.jpg"}) {
        TBitmap back;
        TJPEGImage::decompress(readFile(dir / name), back);
        EXPECT_EQ(back.bitsPerPixel(), 24) << name;
        EXPECT_GT(psnr(source, back), 28.0) << name;
    }
}

TEST(JpegDecompress, CorpusPhotos) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        // The damaged photo is left out here because the rejection test below expects it to fail.
        if (entry.path().extension() != ".jpg" || entry.path().filename() == "corrupted.jpg") continue;
        TBitmap b;
        TJPEGImage::decompress(readFile(entry.path()), b);
        EXPECT_GT(b.width(), 0) << entry.path();
        // Holds while the collection has colour photos only: a greyscale file decodes to 8 bits
        // and would fail here.
        EXPECT_EQ(b.bitsPerPixel(), 24) << entry.path();
        ++files;
    }
    // Without a minimum count, an empty or half-filled directory would pass unnoticed.
    EXPECT_GT(files, 20);
}

// Data libjpeg rejects, and files that end before their picture does, fail
// with libjpeg's message number; the destination keeps its picture.
TEST(JpegDecompress, RejectedDataLeavesTheDestination) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    TJPEGImage jpeg;
    Bytes good = jpeg.compress(picture(80, 64));
    Bytes huge = good;
    // The frame header's height and width (after SOI, APP0 and two tables).
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // The marker, two length bytes and the precision byte fill i to i + 4, so the height
            // starts at i + 5 and the width at i + 7, high byte first: 0x7530 is 30000 and 0x4E20
            // is 20000.
            huge[i + 5] = 0x75, huge[i + 6] = 0x30;  // 30000
            huge[i + 7] = 0x4E, huge[i + 8] = 0x20;  // 20000
            break;
        }
    struct Case { const char* what; Bytes bytes; };
    // Each case must end in an error, whether libjpeg calls it an error or only a warning about
    // the early end. The cut at 100 bytes falls inside the second quantisation table, the cut at
    // half the size in the coded picture.
    const Case cases[] = {
        {"photo whose data ends early", readFile(kCorpus / "corrupted.jpg")},
        {"empty", {}},
        {"not a JPEG", Bytes(200, 'x')},
        {"start of image only", {0xFF, 0xD8}},
        {"cut in the headers", Bytes(good.begin(), good.begin() + 100)},
        {"cut in the picture", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"huge frame, little data", huge},
    };
    for (const auto& c : cases) {
        TBitmap dest;
        // A small picture of known width; if it is still 3 wide afterwards, the failed decoding
        // did not replace it.
        dest.assign(3, 2, 24);
        auto start = std::chrono::steady_clock::now();
        std::string message = errorOf([&] { TJPEGImage::decompress(c.bytes, dest); });
        // Only the prefix is compared, since the message number differs from case to case.
        EXPECT_EQ(message.rfind("JPEG error #", 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(dest.width(), 3) << c.what;
        // The altered header claims 600 million pixels, 1.8 GB at 24 bits, with data for 80 x 64.
        // The time limit catches a decoder that works through all those rows before it gives up.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }
    // Only the end-of-image marker missing, or damage libjpeg repairs: the picture stands.
    TBitmap whole;
    // The last two bytes are the end marker FF D9; all the coded rows are still there, so the
    // early end is not an error.
    TJPEGImage::decompress(std::span(good.data(), good.size() - 2), whole);
    EXPECT_EQ(whole.width(), 80);
    Bytes damaged = good;
    // Changes one byte of coded data near the end. Pixels after it may come out wrong, so only the
    // size is checked, and decompress must not throw.
    damaged[damaged.size() - 40] ^= 0x5A;
    TJPEGImage::decompress(damaged, whole);
    EXPECT_EQ(whole.width(), 80);
}

TEST(JpegCompress, EmptyPictureIsRejectedByTheEncoder) {
    TBitmap empty;
    // A bitmap without a size has no rows to encode, and the refusal has to arrive as libjpeg's
    // numbered message, not as an empty stream.
    EXPECT_EQ(errorOf([&] { TJPEGImage().compress(empty); }).rfind("JPEG error #", 0), 0u);
}

}  // namespace
