// Pictures onto the canvas: plain, transparent and stretched draws, copies
// between and within canvases.
#include <gtest/gtest.h>

#include "CanvasFixture.h"

using namespace gdi;
using namespace canvas_test;

namespace {

// Draws small source pictures onto small canvases and compares single pixels and colour counts.
// Most sources come from numbered(), where the colour tells the pixel's own coordinates, so
// numberedAt() can say which source pixel must have landed at a given place. Destinations start in
// one flat colour, which makes pixels that should stay untouched easy to count. The last test uses
// extreme rectangles and asks only that the calls return.
constexpr TColor kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A w×h picture whose pixel (x, y) has colour x + 16*y in red and green.
TBitmap numbered(int w, int h, PixelFormat f = PixelFormat::Device) {
    // Red holds x * 8 and green y * 8, so pixel (3, 1) is 24 in red and 8 in green. The pixels are
    // written first and then converted to the wanted format.
    TBitmap b;
    b.setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, TColor(x * 8 | ((y * 8) << 8)));
    b.setPixelFormat(f);
    return b;
}

// Must keep the same formula as numbered(). Coordinates have to stay below 32, or x * 8 would
// spill into the green byte.
TColor numberedAt(int x, int y) { return TColor(x * 8 | ((y * 8) << 8)); }

TEST(CanvasCopy, DrawPlacesThePictureClipped) {
    for (PixelFormat f : {PixelFormat::Device, PixelFormat::Bits24}) {
        TBitmap dst = filled(10, 10, kWhite);
        const TBitmap src = numbered(4, 3, f);
        // The 4x3 picture would cover columns 8 to 11 and rows -1 to 1. Only columns 8 and 9 of
        // rows 0 and 1 exist, so four pixels change and source row 0 is lost.
        dst.canvas().draw(8, -1, src);
        EXPECT_EQ(dst.pixel(8, 0), numberedAt(0, 1));
        EXPECT_EQ(dst.pixel(9, 1), numberedAt(1, 2));
        EXPECT_EQ(countColor(dst, kWhite), 100 - 4);
    }
}

TEST(CanvasCopy, TransparentDrawLeavesTheKeyColourOut) {
    TBitmap mask = filled(4, 4, kWhite);
    mask.setPixel(1, 1, kBlack);
    mask.setPixel(2, 3, kBlack);
    for (PixelFormat f : {PixelFormat::Device, PixelFormat::Bits24, PixelFormat::Bits8}) {
        TBitmap dst = filled(6, 6, kGreen);
        dst.setPixelFormat(f);
        dst.canvas().drawTransparent(1, 1, mask, kWhite);
        EXPECT_EQ(dst.pixel(2, 2), kBlack);
        EXPECT_EQ(dst.pixel(3, 4), kBlack);
        // Of 36 pixels only the two black ones are drawn; the mask's white ones are skipped.
        EXPECT_EQ(countColor(dst, kGreen), 34);
    }
    // A system colour key is resolved: window background is white.
    TBitmap dst = filled(6, 6, kGreen);
    dst.canvas().drawTransparent(0, 0, mask, static_cast<TColor>(0x80000005u));
    EXPECT_EQ(countColor(dst, kBlack), 2);
}

TEST(CanvasCopy, StretchDrawRepeatsOrDropsPixels) {
    const TBitmap src = numbered(2, 2);
    TBitmap dst = filled(6, 6, kWhite);
    // Right and bottom are excluded, so the target is 4x4 and each source pixel becomes a 2x2
    // block.
    dst.canvas().stretchDraw({1, 1, 5, 5}, src);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.pixel(1 + x, 1 + y), numberedAt(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(countColor(dst, kWhite), 36 - 16);

    const TBitmap big = numbered(8, 8);
    TBitmap small = filled(4, 4, kWhite);
    // Halving takes every second source pixel without blending: target (3, 0) reads source (6, 0).
    small.canvas().stretchDraw({0, 0, 4, 4}, big);
    EXPECT_EQ(small.pixel(1, 1), numberedAt(2, 2));
    EXPECT_EQ(small.pixel(3, 0), numberedAt(6, 0));

    // A rectangle given right to left mirrors.
    TBitmap mirrored = filled(4, 2, kWhite);
    mirrored.canvas().stretchDraw({4, 0, 0, 2}, numbered(4, 2));
    EXPECT_EQ(mirrored.pixel(0, 0), numberedAt(3, 0));
    EXPECT_EQ(mirrored.pixel(3, 1), numberedAt(0, 1));

    // A target of zero width and an empty source picture both draw nothing.
    TBitmap none = filled(4, 4, kWhite);
    none.canvas().stretchDraw({0, 0, 0, 4}, big);
    none.canvas().stretchDraw({0, 0, 4, 4}, TBitmap());
    EXPECT_EQ(countColor(none, kWhite), 16);
}

TEST(CanvasCopy, CopyRectWithinOneCanvasCopiesTheOriginal) {
    TBitmap b = numbered(20, 3);
    // Source and target share columns 5 to 9. A plain left-to-right copy would overwrite column 5
    // before reading it for column 10, so the source must be read as it was before the call.
    b.canvas().copyRect({5, 0, 15, 3}, b.canvas(), {0, 0, 10, 3});
    for (int x = 0; x < 10; ++x) EXPECT_EQ(b.pixel(5 + x, 1), numberedAt(x, 1)) << x;
    EXPECT_EQ(b.pixel(4, 1), numberedAt(4, 1));
    EXPECT_EQ(b.pixel(15, 1), numberedAt(15, 1));

    // Between canvases, stretched, with a part of the source outside its bitmap.
    TBitmap src = numbered(4, 4);
    TBitmap dst = filled(8, 8, kBlue);
    // Four source columns fill eight, two each. Target columns 0 to 3 map to source columns -2 and
    // -1, which do not exist; column 4 is the first with a source pixel.
    dst.canvas().copyRect({0, 0, 8, 8}, src.canvas(), {-2, 0, 2, 4});
    EXPECT_EQ(dst.pixel(0, 0), kBlue);  // from outside the source: left alone
    EXPECT_EQ(dst.pixel(4, 0), numberedAt(0, 0));
    EXPECT_EQ(dst.pixel(7, 7), numberedAt(1, 3));
}

TEST(CanvasCopy, FarAwayRectanglesFinish) {
    TBitmap dst = filled(8, 8, kWhite);
    TBitmap src = numbered(4, 4);
    // The width here is 2^32 - 1, too large for a 32-bit int, and stepping through the whole
    // rectangle instead of its visible part would take far too long.
    dst.canvas().stretchDraw({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, src);
    dst.canvas().drawTransparent(INT32_MAX, INT32_MAX, src, kRed);
    dst.canvas().copyRect({0, 0, 8, 8}, src.canvas(), {INT32_MIN, 0, INT32_MAX, 4});
    SUCCEED();
}

}  // namespace
