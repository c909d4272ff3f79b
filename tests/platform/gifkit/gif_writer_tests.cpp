// Writing GIF files: the exact blocks (signature, screen, background index,
// graphic control and looping extensions), colour tables kept or reduced, and
// the pixels as an independent reader (giflib) sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "GifTestUtil.h"
#include "platform/gifkit/ColorReduction.h"
#include "platform/gifkit/GifFileWriter.h"
#include "platform/gifkit/TGIFImage.h"
#include "platform/ole/Error.h"

namespace {

using namespace giftest;
using gifkit::TGIFImage;

// Builds small pictures in memory, saves them as GIF and checks the result from two sides: the raw
// bytes at known offsets, and what giflib decodes from the same bytes through Slurped. The LZW
// test drives GifFileWriter directly with its own palette and indices, while the others go through
// TGIFImage, so they also cover the choice of version, colour table and extensions. The last test
// writes to disk and asks command-line tools to read the file. The tests share just these colours
// and whiteWithBox.
const gdi::TColor kWhite = 0xFFFFFF, kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255);

// The box covers x 5 to 11 and y 2 to 7, so (0,0) is white and (6,3) red. Exactly two colours
// matter here: tests count on a two-entry table.
gdi::TBitmap whiteWithBox() {
    return devicePicture(20, 10, [](int x, int y) { return (x >= 5 && x < 12 && y >= 2 && y < 8) ? kRed : kWhite; });
}

// LZW round trip through giflib for index streams that exercise code growth,
// the full table and its clearing, at every code size.
TEST(GifLzw, GiflibDecodesWhatWeEncode) {
    // A fixed seed gives the same noise on every run, so a failing case can be repeated.
    std::mt19937 random(7);
    struct Case { int bits, width, height; const char* pattern; };
    // Noise rarely repeats, so 512 x 300 of it at 8 bits fills the 4096-code table many times
    // over. Flat data does the opposite: each code covers one pixel more than the last, so 120000
    // pixels need only about 490 codes. The 1 x 1 case is the shortest possible stream.
    const Case cases[] = {
        {1, 1, 1, "noise"},  {1, 37, 5, "noise"},   {2, 64, 64, "noise"}, {4, 300, 200, "noise"},
        {8, 512, 300, "noise"}, {8, 1000, 700, "runs"}, {8, 3000, 1, "ramp"}, {3, 7, 900, "runs"},
        {8, 4000, 30, "flat"},
    };
    for (const auto& c : cases) {
        gifkit::IndexedPicture picture;
        picture.width = c.width;
        picture.height = c.height;
        // The second channel wraps past 255 (entry 100 gets 300 - 256 = 44), which is harmless
        // because the test compares indices, not colours.
        for (int i = 0; i < (1 << c.bits); ++i)
            picture.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3), 0, 0});
        picture.indices.resize(static_cast<std::size_t>(c.width) * c.height);
        std::string pattern = c.pattern;
        for (std::size_t i = 0; i < picture.indices.size(); ++i) {
            unsigned v = pattern == "noise" ? random() : pattern == "runs" ? (i / 37) * 11 : pattern == "ramp" ? i : 5;
            // The mask keeps each index inside the palette. For "runs" at 3 bits, pixels 0 to 36
            // get 0 and pixels 37 to 73 get 11 & 7 = 3.
            picture.indices[i] = static_cast<std::uint8_t>(v & ((1u << c.bits) - 1));
        }
        Bytes out;
        gifkit::GifFileWriter writer(out);
        // The calls follow the order of the file itself: the screen and global table, then the
        // image, then the closing byte.
        writer.header(false, c.width, c.height, picture.palette, 0);
        writer.image(picture, false);
        writer.trailer();
        Slurped s(out);
        ASSERT_TRUE(s.gif) << c.bits << " " << c.pattern;
        ASSERT_EQ(s.gif->ImageCount, 1);
        const SavedImage& im = s.gif->SavedImages[0];
        ASSERT_EQ(im.ImageDesc.Width, c.width);
        ASSERT_EQ(im.ImageDesc.Height, c.height);
        // The size checks above must stop the test on a mismatch, since this reads as many bytes
        // from giflib's raster as there are indices.
        EXPECT_EQ(0, std::memcmp(im.RasterBits, picture.indices.data(), picture.indices.size()))
            << c.bits << " " << c.pattern;
    }
}

TEST(GifWriter, PlainPictureIsGif87aWithoutExtensions) {
    TGIFImage gif;
    gif.add(whiteWithBox());
    Bytes bytes = gif.saveToBytes();
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // Sizes are 16-bit with the low byte first.
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 20);
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 10);
    // Global table of two colours, then straight to the image descriptor.
    EXPECT_EQ(bytes[10], 0x80);
    EXPECT_EQ(bytes[11], 0);
    // The header and screen descriptor take 13 bytes and the two table entries 2 * 3 = 6, so an
    // image descriptor at offset 19 proves that no extension comes between.
    EXPECT_EQ(bytes[13 + 6], 0x2C);
    EXPECT_EQ(bytes.back(), 0x3B);
    Slurped s(bytes);
    ASSERT_TRUE(s.gif);
    GraphicsControlBlock gcb;
    EXPECT_FALSE(s.control(0, gcb));
    EXPECT_EQ(s.color(0, 0, 0), kWhite);
    EXPECT_EQ(s.color(0, 6, 3), kRed);
}

// The background colour picks the screen's background index; the transparent
// colour marks its entry only when that exact colour is in the table.
TEST(GifWriter, BackgroundAndTransparency) {
    struct Case {
        const char* what;
        gdi::TColor background, transparent;
        bool gif89a, control, flag;
    };
    // Asking for transparency is enough to bring in the control block and version 89a, even for
    // blue, which the picture lacks. The last column tells whether the colour was found and so
    // whether an index is marked.
    const Case cases[] = {
        {"white transparent", kWhite, kWhite, true, true, true},
        {"red transparent", kRed, kRed, true, true, true},
        {"colour not in the picture", kBlue, kBlue, true, true, false},
        {"none", -1, -1, false, false, false},
    };
    for (const auto& c : cases) {
        TGIFImage gif;
        gif.add(whiteWithBox());
        gif.setBackgroundColor(c.background);
        // The frame has to be added before its transparent colour can be set; -1 stands for no
        // colour.
        gif.frames()[0].transparentColor = c.transparent;
        Slurped s(gif.saveToBytes());
        ASSERT_TRUE(s.gif) << c.what;
        EXPECT_EQ(s.version(), c.gif89a ? "89a" : "87a") << c.what;
        GraphicsControlBlock gcb{};
        ASSERT_EQ(s.control(0, gcb), c.control) << c.what;
        const GifColorType& bg = s.gif->SColorMap->Colors[s.gif->SBackGroundColor];
        if (c.flag) {
            EXPECT_EQ(rgb(bg.Red, bg.Green, bg.Blue), c.background) << c.what;
            ASSERT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR) << c.what;
            const GifColorType& t = s.gif->SColorMap->Colors[gcb.TransparentColor];
            EXPECT_EQ(rgb(t.Red, t.Green, t.Blue), c.transparent) << c.what;
        } else {
            // The index falls back to 0 both for a colour missing from the table and for none set.
            EXPECT_EQ(s.gif->SBackGroundColor, 0) << c.what;
            if (c.control) {
                EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR) << c.what;
            }
        }
    }
}

TEST(GifWriter, AnimationBlocks) {
    TGIFImage gif;
    gif.setLooping(true);
    gif.add(whiteWithBox());
    gif.add(devicePicture(30, 5, [](int x, int) { return x < 15 ? kBlue : kRed; }));
    gif.frames()[0].interval = 1000;
    // Intervals are in milliseconds but GIF delays in hundredths of a second, so 1005 loses its
    // remainder and is stored as 100, like 1000.
    gif.frames()[1].interval = 1005;
    // The two bytes differ, so a swapped byte order would show in the block below.
    gif.setRepeatCount(0x1234);
    Bytes bytes = gif.saveToBytes();
    // 0x0B counts the eleven characters of the name and 0x03 the bytes of the sub-block: a 1, then
    // the repeat count low byte first. The final 0 ends the extension.
    const Bytes loop = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x34, 0x12, 0x00};
    EXPECT_TRUE(contains(bytes, loop));
    Slurped s(bytes);
    ASSERT_TRUE(s.gif);
    EXPECT_EQ(s.version(), "89a");
    EXPECT_EQ(s.gif->SWidth, 30);  // the largest frame
    // Width and height are maximised separately: 30 comes from the second frame and 10 from the
    // first, though neither frame is 30 x 10.
    EXPECT_EQ(s.gif->SHeight, 10);
    ASSERT_EQ(s.gif->ImageCount, 2);
    GraphicsControlBlock gcb{};
    ASSERT_TRUE(s.control(0, gcb));
    EXPECT_EQ(gcb.DelayTime, 100);
    ASSERT_TRUE(s.control(1, gcb));
    EXPECT_EQ(gcb.DelayTime, 100);
    EXPECT_EQ(s.gif->SavedImages[0].ImageDesc.ColorMap, nullptr);  // uses the global table
    EXPECT_NE(s.gif->SavedImages[1].ImageDesc.ColorMap, nullptr);  // a table of its own
    EXPECT_EQ(s.gif->SavedImages[1].ImageDesc.Left, 0);
    EXPECT_EQ(s.color(1, 3, 2), kBlue);
    EXPECT_EQ(s.color(1, 20, 2), kRed);
}

TEST(GifWriter, LoopExtensionOnlyForLoopingAnimations) {
    struct Case { bool looping; int frames; std::uint16_t interval; bool loop; const char* version; };
    // A single frame never gets the loop block, even when looping is set, but an interval alone
    // raises it to 89a. Several frames need 89a with or without looping.
    const Case cases[] = {
        {true, 1, 0, false, "87a"}, {true, 1, 10, false, "89a"}, {false, 3, 0, false, "89a"}, {true, 2, 0, true, "89a"},
    };
    const Bytes marker = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'};
    for (const auto& c : cases) {
        TGIFImage gif;
        gif.setLooping(c.looping);
        for (int i = 0; i < c.frames; ++i) gif.frames().push_back({whiteWithBox(), c.interval, -1});
        Bytes bytes = gif.saveToBytes();
        EXPECT_EQ(contains(bytes, marker), c.loop) << c.frames;
        EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 6), c.version) << c.frames;
    }
}

TEST(GifWriter, WhatCannotBeWritten) {
    // Returns an empty string when saving succeeds, so a missing error fails the comparison.
    // Exceptions of other types pass through and fail the test.
    auto messageOf = [](const TGIFImage& gif) -> std::string {
        try {
            gif.saveToBytes();
        } catch (const ole::Error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(messageOf(TGIFImage()), "Brak danych GIF do zapisu");
    TGIFImage wide;
    gdi::TBitmap line;
    // One pixel more than a 16-bit width can hold (65535); one row at one bit keeps the bitmap
    // small.
    line.assign(65536, 1, 1);
    wide.add(line);
    EXPECT_EQ(messageOf(wide), "GIF image is too large");
}

// 1-, 4- and 8-bit pictures keep their tables and values; deeper ones with few
// colours keep exactly those colours.
TEST(GifWriter, ColourTablesKeptOrBuilt) {
    // RGBQuad lists blue first, so these entries are red and green.
    std::vector<gdi::RGBQuad> two = {{0, 0, 255, 0}, {0, 255, 0, 0}};
    gdi::TBitmap oneBit;
    oneBit.assign(13, 3, 1, two);
    oneBit.setPixel(4, 1, rgb(0, 255, 0));

    std::vector<gdi::RGBQuad> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back({static_cast<std::uint8_t>(i * 16), 0, static_cast<std::uint8_t>(i), 0});
    gdi::TBitmap fourBit;
    fourBit.assign(9, 4, 4, sixteen);
    // Each colour must equal a table entry exactly: entry 3 is blue 48, green 0, red 3, which is
    // rgb(3, 0, 48).
    for (int x = 0; x < 9; ++x) fourBit.setPixel(x, 2, rgb(x, 0, x * 16));

    std::vector<gdi::RGBQuad> greys;
    for (int i = 0; i < 256; ++i) greys.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    gdi::TBitmap eightBit;
    eightBit.assign(256, 2, 8, greys);
    for (int x = 0; x < 256; ++x) eightBit.setPixel(x, 1, rgb(x, x, x));

    gdi::TBitmap device = devicePicture(16, 16, [](int x, int y) { return rgb(x * 16, y * 16, 77); });  // 256 colours
    gdi::TBitmap bits24 = device;
    bits24.setPixelFormat(gdi::PixelFormat::Bits24);
    // Multiples of 8 stay distinct at five bits a channel, so all 64 colours survive the
    // conversion to 16 bits.
    gdi::TBitmap bits16 = devicePicture(8, 8, [](int x, int y) { return rgb(x * 8, y * 8, 248); });
    bits16.setPixelFormat(gdi::PixelFormat::Bits16);

    struct Case { const char* what; const gdi::TBitmap& picture; int tableSize; };
    const Case cases[] = {
        {"1 bit", oneBit, 2}, {"4 bits", fourBit, 16}, {"8 bits", eightBit, 256},
        {"device", device, 256}, {"24 bits", bits24, 256}, {"16 bits", bits16, 64},
    };
    for (const auto& c : cases) {
        TGIFImage gif;
        gif.add(c.picture);
        Slurped s(gif.saveToBytes());
        ASSERT_TRUE(s.gif) << c.what;
        // The 4-bit picture keeps all 16 entries although its drawn row uses nine of them. The
        // built tables hold 256 and 64 colours, already powers of two as GIF requires.
        EXPECT_EQ(s.gif->SColorMap->ColorCount, c.tableSize) << c.what;
        for (int y = 0; y < c.picture.height(); ++y)
            for (int x = 0; x < c.picture.width(); ++x)
                ASSERT_EQ(s.color(0, x, y), c.picture.pixel(x, y)) << c.what << " at " << x << "," << y;
    }
}

// A smooth photo-like picture of many colours: the reduced picture stays close
// to it everywhere, and a transparent colour keeps an entry that only its own
// pixels use.
TEST(GifWriter, ReductionOfARichPicture) {
    const int w = 256, h = 192;
    auto colour = [](int x, int y) {
        // Every channel stays within a byte: x + y reaches 446, giving blue 253. Green peaks at
        // 218, so no pixel outside the corner can be white.
        double r = 128 + 100 * std::sin(x / 40.0), g = 128 + 90 * std::cos(y / 30.0), b = (x + y) * 255.0 / 448;
        return rgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    };
    gdi::TBitmap photo = devicePicture(w, h, [&](int x, int y) { return (x < 20 && y < 20) ? kWhite : colour(x, y); });
    TGIFImage gif;
    gif.add(photo);
    gif.frames()[0].transparentColor = kWhite;
    Slurped s(gif.saveToBytes());
    ASSERT_TRUE(s.gif);
    GraphicsControlBlock gcb{};
    ASSERT_TRUE(s.control(0, gcb));
    ASSERT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    double squared = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool white = x < 20 && y < 20;
            // Checks both directions: each corner pixel uses the transparent entry, and no other
            // pixel does, as it would otherwise vanish when shown.
            ASSERT_EQ(s.index(0, x, y) == gcb.TransparentColor, white) << x << "," << y;
            gdi::TColor a = photo.pixel(x, y), b = s.color(0, x, y);
            for (int shift : {0, 8, 16}) {
                int d = ((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
                squared += d * d;
            }
        }
    }
    // The mean is over three channels per pixel. The 30 dB floor below allows a mean squared error
    // of about 65, or roughly 8 levels.
    double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (w * h * 3)));
    // Banding shows as an error that does not average out over a small area.
    double blockSquared = 0;
    int blocks = 0;
    // Both sides are multiples of 4, so the blocks tile the picture without reading past its edge.
    for (int by = 0; by < h; by += 4) {
        for (int bx = 0; bx < w; bx += 4) {
            for (int shift : {0, 8, 16}) {
                int sa = 0, sb = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        sa += (photo.pixel(x, y) >> shift) & 0xFF;
                        sb += (s.color(0, x, y) >> shift) & 0xFF;
                    }
                // Compares block averages, so errors of +8 and -8 in equal number cancel to 0,
                // while a steady +8 stays 8. That is why dithered output can meet the stricter 40
                // dB limit.
                double d = (sa - sb) / 16.0;
                blockSquared += d * d;
            }
            ++blocks;
        }
    }
    double blockPsnr = 10 * std::log10(255.0 * 255.0 / (blockSquared / (blocks * 3)));
    std::printf("psnr %.2f, 4x4 block psnr %.2f\n", psnr, blockPsnr);
    EXPECT_GT(psnr, 30.0);
    EXPECT_GT(blockPsnr, 40.0);
}

// Reading our own file back through peers that know GIF.
TEST(GifWriter, PeersReadOurAnimation) {
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("gifkit-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TGIFImage gif;
    gif.setLooping(true);
    gif.frames().push_back({whiteWithBox(), 200, kWhite});
    gif.frames().push_back({devicePicture(20, 10, [](int x, int y) { return rgb(x * 12, y * 25, 100); }), 300, -1});
    std::string path = (dir / "anim.gif").string();
    gif.saveToFile(path);
    EXPECT_EQ(std::system(("giftext " + path + " > " + (dir / "giftext.txt").string()).c_str()), 0);
    // Error output goes into the same file, so a warning from the tool also breaks the exact
    // comparison. %T prints hundredths of a second: 200 ms reads as 20.
    std::string identify = "identify -format '%T,%w,%h;' " + path + " > " + (dir / "identify.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(identify.c_str()), 0);
    std::ifstream in(dir / "identify.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "20,20,10;30,20,10;");
    std::filesystem::remove_all(dir);
}

}  // namespace
