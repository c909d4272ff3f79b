// The raster: formats, pixels, conversions, resizing, copies and guarded allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gdi/Palettes.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/TCanvas.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/Error.h"

using namespace gdi;

namespace {

// Exercises the in-memory raster through its public calls: a test builds a small picture with
// pictureIn or assign, changes it, then reads it back with pixel, scanLine or bits. errorOf runs a
// callable and turns a thrown ole::Error into its text, so a failure is compared as a string and
// an empty string means that nothing was thrown; exceptions of other types pass through it.
// Colours hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Most tests finish
// by rereading the pixels, which shows writes that landed in the wrong place. No bitmap is shared
// between tests.
std::string errorOf(auto&& f) {
    try {
        f();
    } catch (const ole::Error& e) {
        return e.what();
    }
    return "";
}

// Every format a client can ask for, with the pure colours each one keeps.
const std::vector<PixelFormat> kFormats = {PixelFormat::Device, PixelFormat::Bits1,  PixelFormat::Bits4,
                                           PixelFormat::Bits8,  PixelFormat::Bits15, PixelFormat::Bits16,
                                           PixelFormat::Bits24, PixelFormat::Bits32};

// Each channel here is either 0 or 255, so the value survives being cut to 5 or 6 bits and back.
// One bit per pixel can hold two of these colours at most, hence the shorter list.
std::vector<TColor> pureColors(PixelFormat f) {
    if (f == PixelFormat::Bits1) return {0x000000, 0xFFFFFF};
    return {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
}

// The format is set before the pixels, so each colour is stored straight into the target layout
// and not converted from a device raster. The colours run in diagonal stripes: with eight of them,
// pixel (3, 4) gets entry 7 and (4, 4) wraps to entry 0. The list must not be empty, because its
// size is the divisor.
TBitmap pictureIn(PixelFormat f, const std::vector<TColor>& colors, int w = 13, int h = 5) {
    TBitmap b;
    b.setSize(w, h);
    b.setPixelFormat(f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, colors[std::size_t(x + y) % colors.size()]);
    return b;
}

}  // namespace

TEST(RasterBitmap, NewBitmapIsEmptyDevice) {
    TBitmap b;
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Device);
    EXPECT_FALSE(b.monochrome());
    // A read outside the raster gives -1, which no 24-bit colour can equal.
    EXPECT_EQ(b.pixel(0, 0), -1);
    b.setSize(3, 2);
    EXPECT_TRUE(b.isDevice());
    EXPECT_EQ(b.bitsPerPixel(), 32);
    EXPECT_EQ(b.pixel(2, 1), 0);
}

TEST(RasterBitmap, PixelFormatReadBack) {
    // Zero masks mean that the depth alone implies the layout. The same 5-5-5 layout therefore
    // reads as Bits15 without masks and as Custom with them, and 32 bits with plain byte masks is
    // Custom too.
    struct Case {
        int bpp;
        std::uint32_t r, g, b;
        PixelFormat expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, PixelFormat::Bits1},
        {2, 0, 0, 0, PixelFormat::Custom},
        {4, 0, 0, 0, PixelFormat::Bits4},
        {8, 0, 0, 0, PixelFormat::Bits8},
        {16, 0, 0, 0, PixelFormat::Bits15},
        {16, 0xF800, 0x07E0, 0x001F, PixelFormat::Bits16},
        {16, 0x001F, 0x07E0, 0xF800, PixelFormat::Bits16},  // green 07E0 decides
        {16, 0x7C00, 0x03E0, 0x001F, PixelFormat::Custom},   // 5-5-5 stated by masks
        {16, 0x0F00, 0x00F0, 0x000F, PixelFormat::Custom},
        {24, 0, 0, 0, PixelFormat::Bits24},
        {32, 0, 0, 0, PixelFormat::Bits32},
        {32, 0xFF0000, 0xFF00, 0xFF, PixelFormat::Custom},
    };
    for (const Case& c : cases) {
        TBitmap b;
        b.assign(4, 4, c.bpp, {}, c.r, c.g, c.b);
        EXPECT_EQ(b.pixelFormat(), c.expected) << c.bpp << " bpp, green mask " << c.g;
        EXPECT_FALSE(b.isDevice());
    }
    TBitmap empty24;
    // A width of 0 makes the raster empty whatever its height, and emptiness outranks the 24 bits
    // asked for.
    empty24.assign(0, 5, 24);
    EXPECT_EQ(empty24.pixelFormat(), PixelFormat::Device) << "an empty raster reads as Device";
}

TEST(RasterBitmap, SetPixelFormatLayouts) {
    // The two 16-bit layouts share a depth and differ in their masks: Bits15 leaves green at 0,
    // Bits16 states 0x07E0. Tables have 2 to the power of the depth entries up to 8 bits and none
    // above.
    struct Case {
        PixelFormat f;
        int bpp;
        bool device;
        std::size_t paletteSize;
        std::uint32_t green;
    };
    const Case cases[] = {
        {PixelFormat::Bits1, 1, false, 2, 0},       {PixelFormat::Bits4, 4, false, 16, 0},
        {PixelFormat::Bits8, 8, false, 256, 0},     {PixelFormat::Bits15, 16, false, 0, 0},
        {PixelFormat::Bits16, 16, false, 0, 0x07E0}, {PixelFormat::Bits24, 24, false, 0, 0},
        {PixelFormat::Bits32, 32, false, 0, 0},
    };
    for (const Case& c : cases) {
        TBitmap b;
        // The bitmap starts as a 32-bit device raster, so each row checks a real conversion that
        // must keep the 7 by 3 size and end the device state.
        b.setSize(7, 3);
        b.setPixelFormat(c.f);
        EXPECT_EQ(b.pixelFormat(), c.f);
        EXPECT_EQ(b.bitsPerPixel(), c.bpp);
        EXPECT_EQ(b.isDevice(), c.device);
        EXPECT_EQ(b.palette().size(), c.paletteSize);
        EXPECT_EQ(b.greenMask(), c.green);
        EXPECT_EQ(b.width(), 7);
        EXPECT_EQ(b.height(), 3);
    }
    // The tables are the fixed system and halftone ones even for a picture that is black
    // throughout.
    EXPECT_EQ(pictureIn(PixelFormat::Bits4, {0}).palette(), systemPalette16());
    EXPECT_EQ(pictureIn(PixelFormat::Bits8, {0}).palette(), halftonePalette());
}

TEST(RasterBitmap, CustomFormatFailsAndKeepsPicture) {
    // Neither colour is pure, so a detour through a coarser layout would alter the bytes compared
    // below.
    TBitmap b = pictureIn(PixelFormat::Bits24, {0x123456, 0xABCDEF});
    const TBitmap before(b);
    EXPECT_EQ(errorOf([&] { b.setPixelFormat(PixelFormat::Custom); }), "Invalid pixel format");
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Bits24);
    EXPECT_EQ(std::memcmp(b.bits(), before.bits(), b.byteCount()), 0);
}

// Every pair of formats: the pure colours and the size survive the trip.
TEST(RasterBitmap, ConversionsBetweenAllFormatsKeepPureColours) {
    for (PixelFormat from : kFormats)
        for (PixelFormat to : kFormats) {
            // Black and white are the most a trip can keep when either end has one bit, so Bits4
            // to Bits1 uses two colours while Bits15 to Bits8 uses all eight.
            const auto colors = pureColors(from == PixelFormat::Bits1 || to == PixelFormat::Bits1 ? PixelFormat::Bits1 : from);
            TBitmap b = pictureIn(from, colors);
            b.setPixelFormat(to);
            ASSERT_EQ(b.pixelFormat(), to);
            ASSERT_EQ(b.width(), 13);
            ASSERT_EQ(b.height(), 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x)
                    ASSERT_EQ(b.pixel(x, y), colors[std::size_t(x + y) % colors.size()])
                        << int(from) << " -> " << int(to) << " at " << x << "," << y;
        }
}

// Between the true-colour layouts every colour survives, not only pure ones.
TEST(RasterBitmap, TrueColourConversionsAreExact) {
    // The fixed seed makes a failing picture repeat on the next run.
    std::mt19937 rng(3);
    TBitmap b;
    // A row takes 31 * 3 = 93 bytes and is padded to 96, so code that ignores the stride would go
    // wrong from the second row on.
    b.assign(31, 7, 24);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 31; ++x) b.setPixel(x, y, TColor(rng() & 0xFFFFFF));
    const TBitmap original(b);
    // The bitmap is not reset between steps, so a loss in one step stays visible in the later
    // ones. Starting from 24 bits, this order goes through all six ordered pairs of the three
    // layouts.
    for (PixelFormat f : {PixelFormat::Device, PixelFormat::Bits32, PixelFormat::Bits24, PixelFormat::Bits32,
                          PixelFormat::Device, PixelFormat::Bits24}) {
        b.setPixelFormat(f);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 31; ++x) ASSERT_EQ(b.pixel(x, y), original.pixel(x, y)) << int(f);
    }
}

TEST(RasterBitmap, NearestColourInTables) {
    struct Case {
        PixelFormat f;
        TColor set, read;
    };
    // In the 5-bit rows, 0x0F becomes 15 >> 3 = 1 and is read back as 1 << 3 | 1 >> 2 = 8. With 6
    // bits, green 0x0C becomes 3 and is read back as 3 << 2 | 3 >> 4 = 0x0C. In the table formats
    // the closest entry wins: 0x80 is 127 away from white and 128 from black.
    const Case cases[] = {
        {PixelFormat::Bits1, 0x808080, 0xFFFFFF},  // nearer white than black
        {PixelFormat::Bits1, 0x7F7F7F, 0x000000},
        {PixelFormat::Bits1, 0x0000FF, 0x000000},  // pure red is nearer black
        {PixelFormat::Bits4, 0x0000F0, 0x0000FF},  // system palette red
        {PixelFormat::Bits4, 0x7F7F7F, 0x808080},
        {PixelFormat::Bits4, 0xC8C8C8, 0xC0C0C0},
        {PixelFormat::Bits8, 0x343434, 0x333333},  // cube gray
        {PixelFormat::Bits8, 0x0A0A0A, 0x0A0A0A},  // one of the extra grays
        {PixelFormat::Bits8, 0x6432C8, 0x6633CC},
        {PixelFormat::Bits15, 0x0F0F0F, 0x080808},   // 5-bit channels, bits repeated on read
        {PixelFormat::Bits16, 0x0C0C0C, 0x080C08},   // green keeps 6 bits
        {PixelFormat::Bits24, 0x123456, 0x123456},
        {PixelFormat::Device, 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        TBitmap b = pictureIn(c.f, {0}, 2, 2);
        b.setPixel(1, 1, c.set);
        EXPECT_EQ(b.pixel(1, 1), c.read) << int(c.f) << " set " << std::hex << c.set;
        EXPECT_EQ(b.pixel(0, 0), 0);
    }
}

TEST(RasterBitmap, PixelsOutsideAreIgnored) {
    TBitmap b = pictureIn(PixelFormat::Bits24, {0x010203}, 4, 3);
    // The first four points lie one step beyond each edge. The last two are the extremes of int,
    // where working out an offset before checking the range would overflow. The lowest value is
    // written as a subtraction because 2147483648 does not fit an int.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-2147483647 - 1, 0}, {2147483647, 2}}) {
        EXPECT_EQ(b.pixel(x, y), -1);
        b.setPixel(x, y, 0xFFFFFF);
    }
    // The whole picture is reread, since a stray write could land on a neighbouring row instead of
    // vanishing.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.pixel(x, y), 0x010203);
}

TEST(RasterBitmap, SystemColoursAreResolvedWhenSet) {
    TBitmap b = pictureIn(PixelFormat::Bits24, {0}, 2, 1);
    // The system colour is turned into plain RGB as it is stored, so reading gives 0xC0C0C0 and
    // not the symbolic value.
    b.setPixel(0, 0, sysColorValue(15));  // button face
    EXPECT_EQ(b.pixel(0, 0), 0xC0C0C0);
    b.setPixel(1, 0, sysColorValue(8));  // window text
    EXPECT_EQ(b.pixel(1, 0), 0);
    EXPECT_EQ(colorToRGB(sysColorValue(5)), 0xFFFFFF);
    // An index that names no system colour resolves to black and raises no error.
    EXPECT_EQ(colorToRGB(sysColorValue(200)), 0);
    EXPECT_EQ(colorToRGB(0x123456), 0x123456);
}

TEST(RasterBitmap, ScanLineRange) {
    TBitmap b;
    b.assign(10, 3, 24);
    // Ten pixels take 30 bytes, rounded up to the next multiple of four.
    EXPECT_EQ(b.stride(), 32);
    // The difference is positive: rows lie top-down in memory, unlike the usual order of a BMP
    // file.
    EXPECT_EQ(b.scanLine(1) - b.scanLine(0), 32);
    // The valid rows are 0 to 2, so these are the nearest bad index on either side. Both the
    // writable and the const overload must check it.
    for (int y : {-1, 3}) {
        EXPECT_EQ(errorOf([&] { b.scanLine(y); }), "Scan line index out of range");
        EXPECT_EQ(errorOf([&] { std::as_const(b).scanLine(y); }), "Scan line index out of range");
    }
    TBitmap none;
    EXPECT_EQ(errorOf([&] { none.scanLine(0); }), "Scan line index out of range");
    // Row 0 is the top: a pixel set at (0, 0) sits at the start of scanLine(0).
    b.setPixel(0, 0, 0x0000FF);
    // Bytes in a 24-bit pixel go blue, green, red, so red is the third one.
    EXPECT_EQ(b.scanLine(0)[2], 0xFF);
}

TEST(RasterBitmap, RowStrides) {
    // The bits of a row are rounded up to 32 and given in bytes: 33 pixels at 1 bit need 64 bits
    // or 8 bytes, and 5 pixels at 24 bits need 120, rounded to 128 or 16 bytes.
    for (auto [w, bpp, stride] : {std::tuple{1, 1, 4}, {33, 1, 8}, {9, 4, 8}, {3, 8, 4}, {5, 8, 8}, {3, 16, 8},
                                  {1, 24, 4}, {5, 24, 16}, {3, 32, 12}, {17, 2, 8}})
        EXPECT_EQ(rowStride(w, bpp), stride) << w << "x" << bpp;
}

TEST(RasterBitmap, ResizeKeepsTopLeftAndFormat) {
    for (PixelFormat f : kFormats) {
        const auto colors = pureColors(f);
        TBitmap b = pictureIn(f, colors, 9, 4);
        // Taken before the resize, so that the later comparison shows the table was carried over
        // and not rebuilt.
        const std::vector<RGBQuad> palette = b.palette();
        b.setSize(12, 6);
        EXPECT_EQ(b.pixelFormat(), f);
        EXPECT_EQ(b.palette(), palette);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                // Columns 9 to 11 and rows 4 and 5 are new. Their storage is zero, which means
                // black in a layout without a table and the colour of entry 0 in one with a table.
                const TColor expected = x < 9 && y < 4 ? colors[std::size_t(x + y) % colors.size()]
                                                       : quadToRgb(f == PixelFormat::Device || palette.empty()
                                                                       ? RGBQuad{0, 0, 0, 0}
                                                                       : palette[0]);
                ASSERT_EQ(b.pixel(x, y), expected) << int(f) << " at " << x << "," << y;
            }
        b.setSize(3, 2);
        EXPECT_EQ(b.pixel(2, 1), colors[3 % colors.size()]);
        // Resizing to nothing must not forget the depth: although an empty raster reads as Device,
        // the next setSize brings back the former bits per pixel.
        b.setSize(0, 2);
        EXPECT_TRUE(b.empty());
        b.setSize(2, 2);
        EXPECT_EQ(b.bitsPerPixel(), f == PixelFormat::Device ? 32 : pictureIn(f, {0}, 1, 1).bitsPerPixel());
    }
}

TEST(RasterBitmap, GrowingNeverShowsOldPaddingBits) {
    TBitmap b;
    b.assign(3, 1, 1);
    b.scanLine(0)[0] = 0xFF;  // three pixels white, five padding bits set too
    b.setSize(8, 1);
    // The leftmost pixel is the highest bit, so 0xE0 is 11100000: the three old white pixels
    // followed by five new ones of index 0.
    EXPECT_EQ(b.scanLine(0)[0], 0xE0);
}

// An unfilled raster leaves its pixels to the writer, but the bits after the
// last pixel of each row (written to files) are zero even where the memory
// held something before: small blocks from the heap, large mapped ones.
TEST(RasterBitmap, UnfilledRastersHaveZeroPadding) {
    struct Case {
        int width, height, bpp;
    } cases[] = {{3, 5, 1}, {13, 4, 4}, {5, 3, 8}, {7, 2, 16}, {5, 9, 24}, {1001, 801, 24}, {3, 3, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.bpp));
        {
            // The inner scope frees this block before the next allocation of the same size, which
            // gives the allocator a chance to hand the same 0xA5 bytes back.
            TBitmap dirty;
            dirty.assign(c.width, c.height, c.bpp);
            std::memset(dirty.bits(), 0xA5, dirty.byteCount());
        }
        TBitmap b;
        b.assignUnfilled(c.width, c.height, c.bpp);
        ASSERT_EQ(b.stride(), rowStride(c.width, c.bpp));
        // The division rounds down, so a byte that pixels share with padding is checked as a
        // whole. Three 1-bit pixels give 0 and the test starts at byte 0; thirteen 4-bit pixels
        // give 6 of 8 bytes. At 32 bits there is no padding and the loop does not run.
        const std::size_t used = std::size_t(c.width) * std::size_t(c.bpp) / 8;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* row = b.scanLine(y);
            for (std::size_t i = used; i < std::size_t(b.stride()); ++i) ASSERT_EQ(row[i], 0) << y << " " << i;
        }
        // Every pixel can be written and read back.
        for (int y = 0; y < c.height; y += std::max(1, c.height / 7))
            for (int x = 0; x < c.width; x += std::max(1, c.width / 7)) {
                // White is in the tables used at the low depths, so it reads back exactly. Small
                // pictures are visited pixel by pixel; the 1001 by 801 one is sampled every 143
                // columns and 114 rows.
                b.setPixel(x, y, 0xFFFFFF);
                EXPECT_EQ(b.pixel(x, y), 0xFFFFFF);
            }
    }
}

TEST(RasterBitmap, CopiesAreDeep) {
    TBitmap a = pictureIn(PixelFormat::Bits8, {0x0000FF, 0x00FF00});
    a.setTransparentColor(0x00FF00);
    TBitmap b(a);
    // The copy is written and the source is read, so storage shared between the two would show at
    // once.
    b.setPixel(0, 0, 0xFF0000);
    EXPECT_EQ(a.pixel(0, 0), 0x0000FF);
    EXPECT_EQ(b.transparentColor(), 0x00FF00);
    EXPECT_NE(a.bits(), b.bits());
    TBitmap c;
    c = b;
    EXPECT_EQ(c.pixel(0, 0), 0xFF0000);
    EXPECT_EQ(c.palette(), b.palette());
    TBitmap d(std::move(c));
    EXPECT_EQ(d.pixel(0, 0), 0xFF0000);
    // A moved-from bitmap is required to be empty, not just valid in some unknown state.
    EXPECT_TRUE(c.empty());
}

// The canvas belongs to its bitmap: copies, moves and swaps carry pictures only.
TEST(RasterBitmap, CanvasStaysWithItsBitmap) {
    TBitmap a = pictureIn(PixelFormat::Bits24, {0x0000FF});
    // The address is kept so that it can be compared after a copy, a swap and a move have all
    // replaced the picture.
    TCanvas& canvas = a.canvas();
    EXPECT_EQ(&a.canvas(), &canvas);
    TBitmap b(a);
    EXPECT_NE(&b.canvas(), &canvas);
    TBitmap c = pictureIn(PixelFormat::Bits8, {0x00FF00}, 2, 2);
    // From here the picture of a goes from green to red and back to green: the assignment copies
    // c, the swap brings the red one from b, and the move takes c, which still holds its picture
    // because it was only copied before.
    a = c;
    a.swapPicture(b);
    a = std::move(c);
    EXPECT_EQ(&a.canvas(), &canvas);
    EXPECT_EQ(&canvas.bitmap(), &a);
    EXPECT_EQ(a.pixel(1, 1), 0x00FF00);
}

TEST(RasterBitmap, MonochromeBothWays) {
    TBitmap b = pictureIn(PixelFormat::Bits24, {0x00FF00, 0x123456, 0x000000}, 3, 1);
    // Pixels are chosen by equality with the given colour and not by brightness, so 0x123456 turns
    // black just as 0x000000 does.
    b.setMonochrome(true, 0x00FF00);
    EXPECT_TRUE(b.monochrome());
    EXPECT_TRUE(b.isDevice());
    // The format reads Device for monochrome and colour device bitmaps alike; monochrome() tells
    // them apart.
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Device);
    EXPECT_EQ(b.pixel(0, 0), 0xFFFFFF);  // the background colour becomes white
    EXPECT_EQ(b.pixel(1, 0), 0x000000);
    EXPECT_EQ(b.pixel(2, 0), 0x000000);
    b.setPixelFormat(PixelFormat::Device);  // already a device bitmap: nothing
    EXPECT_TRUE(b.monochrome());
    // The first colour is the background and the second the foreground. The original colours are
    // gone, so the pixel that began as green is now red.
    b.setMonochrome(false, 0x0000FF, 0xFF0000);
    EXPECT_FALSE(b.monochrome());
    EXPECT_EQ(b.bitsPerPixel(), 32);
    EXPECT_EQ(b.pixel(0, 0), 0x0000FF);  // white takes the background
    EXPECT_EQ(b.pixel(1, 0), 0xFF0000);  // black the foreground
}

TEST(RasterBitmap, FillRectClips) {
    for (PixelFormat f : kFormats) {
        TBitmap b = pictureIn(f, {0}, 10, 4);
        // The arguments are left, top, right and bottom, with right and bottom excluded. Clipped
        // to 10 by 4, this fills columns 0 to 2 of rows 1 to 3.
        b.fillRect(-5, 1, 3, 100, 0xFFFFFF);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(b.pixel(x, y), x < 3 && y >= 1 ? 0xFFFFFF : 0) << int(f) << " " << x << "," << y;
    }
}

TEST(RasterBitmap, BlitConvertsAndClips) {
    const TBitmap src = pictureIn(PixelFormat::Bits4, {0x0000FF, 0xFFFFFF}, 4, 4);
    for (PixelFormat f : kFormats) {
        // Red cannot be kept in black and white, so the expected colours below would not hold
        // there.
        if (f == PixelFormat::Bits1) continue;
        TBitmap dest = pictureIn(f, {0x000000}, 5, 5);
        // The offset drops source row 0 above the top edge and source column 3 past the right one.
        // Destination (2, 0) shows source (0, 1), which is white.
        blit(dest, 2, -1, src);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= 2 && y < 3;
                const TColor expected = inside ? (((x - 2) + (y + 1)) % 2 ? 0xFFFFFF : 0x0000FF) : 0;
                ASSERT_EQ(dest.pixel(x, y), expected) << int(f) << " at " << x << "," << y;
            }
    }
    // A part of the source, onto itself, overlapping.
    TBitmap self = pictureIn(PixelFormat::Bits24, {0x000001, 0x000002, 0x000003}, 6, 1);
    // The pixels 1 2 3 1 move one place right over themselves. Copying them singly from the left
    // would smear the first one into 1 1 1 1 1 3.
    blit(self, 1, 0, self, 0, 0, 4, 1);
    const TColor expected[] = {1, 1, 2, 3, 1, 3};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(self.pixel(x, 0), expected[x]) << x;
}

TEST(RasterBitmap, OutOfMemorySizesFailCleanly) {
    struct Case {
        int w, h;
    };
    // The pixel counts do not fit 32 bits, so a size worked out in that width would wrap to
    // something small and seem to succeed.
    const Case cases[] = {{100000, 100000}, {2147483647, 2147483647}, {2147483647, 65536}, {65536, 2147483647}};
    for (const Case& c : cases) {
        TBitmap b = pictureIn(PixelFormat::Bits24, {0x112233}, 3, 2);
        EXPECT_EQ(errorOf([&] { b.setSize(c.w, c.h); }), "Out of system resources") << c.w << "x" << c.h;
        // Each failed call must leave the old picture whole, which means the new storage has to be
        // obtained before the old is given up.
        EXPECT_EQ(b.width(), 3);
        EXPECT_EQ(b.pixel(2, 1), 0x112233);
        EXPECT_EQ(errorOf([&] { b.assign(c.w, c.h, 32); }), "Out of system resources");
        EXPECT_EQ(b.pixelFormat(), PixelFormat::Bits24);
        EXPECT_EQ(errorOf([&] { b.assignDevice(c.w, c.h); }), "Out of system resources");
    }
    TBitmap b;
    // A negative size is a mistake of the caller and has its own exception type, which errorOf is
    // not written to catch.
    EXPECT_THROW(b.setSize(-1, 5), std::invalid_argument);
}

TEST(RasterBitmap, WritesDropTheKeptFile) {
    auto withKept = [] {
        TBitmap b = pictureIn(PixelFormat::Bits8, {0}, 4, 4);
        // The file is kept last, because the setPixel calls in pictureIn would drop it again.
        b.keepFile({1, 2, 3});
        return b;
    };
    // Merely asking for a writable pointer counts as a write, since changes made through it later
    // cannot be noticed. The last entry blits from a copy, so source and destination are different
    // bitmaps.
    const std::vector<std::function<void(TBitmap&)>> writes = {
        [](TBitmap& b) { b.scanLine(0); },
        [](TBitmap& b) { b.bits(); },
        [](TBitmap& b) { b.setPixel(0, 0, 0xFFFFFF); },
        [](TBitmap& b) { b.setSize(5, 4); },
        [](TBitmap& b) { b.setPixelFormat(PixelFormat::Bits24); },
        [](TBitmap& b) { b.setPalette(grayPalette(256)); },
        [](TBitmap& b) { b.fillRect(0, 0, 1, 1, 0); },
        [](TBitmap& b) { blit(b, 0, 0, TBitmap(b)); },
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        TBitmap b = withKept();
        // Without this check the test would pass even if nothing had been kept in the first place.
        ASSERT_EQ(b.keptFile().size(), 3u);
        writes[i](b);
        EXPECT_TRUE(b.keptFile().empty()) << "write " << i;
    }
    // Reading keeps it; so does a copy.
    const TBitmap b = withKept();
    b.scanLine(0);
    b.pixel(0, 0);
    EXPECT_EQ(TBitmap(b).keptFile().size(), 3u);
}

TEST(RasterPalettes, Tables) {
    EXPECT_EQ(systemPalette16().size(), 16u);
    EXPECT_EQ(quadToRgb(systemPalette16()[1]), 0x000080);  // maroon
    EXPECT_EQ(quadToRgb(systemPalette16()[8]), 0x808080);
    EXPECT_EQ(quadToRgb(systemPalette16()[9]), 0x0000FF);
    const auto& h = halftonePalette();
    ASSERT_EQ(h.size(), 256u);
    EXPECT_EQ(quadToRgb(h[0]), 0);
    EXPECT_EQ(quadToRgb(h[255]), 0xFFFFFF);
    for (const RGBQuad& q : systemPalette16())
        EXPECT_EQ(h[std::size_t(nearestIndex(h, quadToRgb(q)))], q) << "the 16 colours are in the halftone table";
    // Sixteen grays are spaced 255 / 15 = 17 apart, so entry 1 is 0x11 in each channel.
    const auto g = grayPalette(16);
    EXPECT_EQ(quadToRgb(g[0]), 0);
    EXPECT_EQ(quadToRgb(g[1]), 0x111111);
    EXPECT_EQ(quadToRgb(g[15]), 0xFFFFFF);
    // An empty table gives 0 and no error, so the result is not a valid index in that case.
    EXPECT_EQ(nearestIndex({}, 0x123456), 0);
}

// The fast matcher gives exactly the plain search's answers, ties included.
TEST(RasterPalettes, MatcherAgreesWithPlainSearch) {
    std::mt19937 rng(7);
    std::vector<RGBQuad> random(200);
    // Two of the channels take only 16 and 4 different values, which makes entries equally far
    // from a colour, and so ties, more likely.
    for (RGBQuad& q : random) q = RGBQuad{std::uint8_t(rng() & 0xF0), std::uint8_t(rng()), std::uint8_t(rng() & 0xC0), 0};
    random[150] = random[20];  // a duplicate: the lower index must win
    const std::vector<RGBQuad>* tables[] = {&halftonePalette(), &systemPalette16(), &random};
    for (const std::vector<RGBQuad>* table : tables) {
        // One matcher answers all lookups for its table, so anything it retains between calls must
        // not change an answer.
        ColorMatcher m(*table);
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t c = rng() & 0xFFFFFF;
            ASSERT_EQ(m.index(c), nearestIndex(*table, c)) << std::hex << c;
        }
        // Random colours seldom hit an entry exactly, so each entry is also looked up itself. For
        // the duplicate at 150 the answer must be no higher than 20.
        for (const RGBQuad& q : *table) ASSERT_EQ(m.index(quadToRgb(q)), nearestIndex(*table, quadToRgb(q)));
    }
}
