// Cut, paste, copy, crop and barcodes of the Image object, through IDispatch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "ImageClient.h"
#include "TestSupport.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/TBitmap.h"

using pixtest::CallError;
using pixtest::Object;
using V = ole::Variant;

namespace {

// A colour that differs at every pixel of a small picture.
std::int32_t patternColor(int x, int y) { return (x * 7 + 1) | ((y * 5 + 3) << 8) | (((x + y) & 0xFF) << 16); }

// An Image of w × h filled with the pattern.
void paintPattern(Object& img, int w, int h) {
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.put("Pixel", {V(x), V(y), V(patternColor(x, y))});
}

gdi::TBitmap decodeBmp(const ole::Variant& bytes) {
    gdi::TBitmap bmp;
    gdi::readBmp(bmp, ole::readByteArray(*bytes));
    return bmp;
}

}  // namespace

TEST(Regions, CopyRectIncludesBothCornersAndPastesBack) {
    Object img("Pixmora.Image");
    paintPattern(img, 40, 40);
    V piece = img.call("CopyRect", {V(0), V(0), V(9), V(9)});
    gdi::TBitmap bmp = decodeBmp(piece);
    ASSERT_EQ(bmp.width(), 10);
    ASSERT_EQ(bmp.height(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(bmp.pixel(x, y), patternColor(x, y)) << x << "," << y;

    img.call("PasteRect", {piece, V(20), V(20)});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(img.getInt("Pixel", {V(20 + x), V(20 + y)}), patternColor(x, y));
    EXPECT_EQ(img.getInt("Pixel", {V(30), V(30)}), patternColor(30, 30));  // second corner left alone

    // Stretched to 20 × 20: each source pixel doubled.
    img.call("PasteRect", {piece, V(0), V(0), V(20), V(20)});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(img.getInt("Pixel", {V(x), V(y)}), patternColor(x / 2, y / 2));
}

TEST(Regions, CopyRectToOverlappingCopiesAsThroughATemporary) {
    Object img("Pixmora.Image");
    paintPattern(img, 30, 30);
    img.call("CopyRectTo", {V(0), V(0), V(10), V(10), V(5), V(5)});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            bool inDest = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(img.getInt("Pixel", {V(x), V(y)}), inDest ? patternColor(x - 5, y - 5) : patternColor(x, y))
                << x << "," << y;
        }
}

TEST(Regions, CropKeepsTheRestAndWidensWithTheBrush) {
    struct Case {
        int x, y, w, h;
        int expectW, expectH;
    } cases[] = {{10, 20, -1, -1, 90, 60}, {0, 0, 50, 40, 50, 40}, {0, 0, 150, 80, 150, 80}};
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        paintPattern(img, 100, 80);
        img.put("BrushColor", {V(0x123456)});
        img.call("Crop", {V(c.x), V(c.y), V(c.w), V(c.h)});
        ASSERT_EQ(img.getInt("Width"), c.expectW);
        ASSERT_EQ(img.getInt("Height"), c.expectH);
        for (int y = 0; y < c.expectH; y += 7)
            for (int x = 0; x < c.expectW; x += 3) {
                int sx = x + c.x, sy = y + c.y;
                std::int32_t want = sx < 100 && sy < 80 ? patternColor(sx, sy) : 0x123456;
                ASSERT_EQ(img.getInt("Pixel", {V(x), V(y)}), want) << c.x << " " << x << "," << y;
            }
    }
}

TEST(Regions, BadPiecesAndRectanglesEndCleanly) {
    Object img("Pixmora.Image");
    paintPattern(img, 20, 20);
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'b', 'm', 'p'};
    EXPECT_EQ(pixtest::failure([&] { img.call("PasteRect", {ole::makeByteArray(junk, sizeof junk), V(0), V(0)}); }),
              "Bitmap image is not valid");
    EXPECT_EQ(pixtest::failure([&] { img.call("PasteRect", {V(42), V(0), V(0)}); }),
              "Variant does not hold a byte array");
    // A piece reaching outside the raster holds the inside pixels in place.
    gdi::TBitmap bmp = decodeBmp(img.call("CopyRect", {V(-5), V(-5), V(4), V(4)}));
    EXPECT_EQ(bmp.width(), 10);
    EXPECT_EQ(bmp.pixel(5, 5), patternColor(0, 0));
    // Inverted, empty, outside and enormous rectangles: no crash.
    EXPECT_EQ(ole::readByteArray(*img.call("CopyRect", {V(9), V(9), V(0), V(0)})).size(), 0u);
    img.call("CopyRectTo", {V(-1000), V(-1000), V(5), V(5), V(2000000000), V(-2000000000)});
    img.call("CopyRectTo", {V(0), V(0), V(INT32_MAX), V(INT32_MAX), V(INT32_MIN), V(INT32_MIN)});
    EXPECT_EQ(img.getInt("Pixel", {V(3), V(3)}), patternColor(3, 3));
    // A reversed source mirrors into the destination.
    img.call("CopyRectTo", {V(10), V(0), V(0), V(10), V(0), V(0), V(10), V(10)});
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(3)}), patternColor(9, 3));
    EXPECT_EQ(pixtest::failure([&] { img.call("CopyRect", {V(0), V(0), V(100000), V(100000)}); }),
              "Out of system resources");
}

// Barcodes ---------------------------------------------------------------------

namespace {

// The picture as an 8-bit gray PGM; zbarimg's answer for it.
std::string scan(Object& img) {
    int w = img.getInt("Width"), h = img.getInt("Height");
    std::string path = std::string(PIXMORA_BINARY_DIR) + "/tests/image-barcode-" + std::to_string(::getpid()) + ".pgm";
    {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.put(static_cast<char>(img.getInt("Pixel", {V(x), V(y)}) & 0xFF));
    }
    std::string result = pixtest::commandOutput("zbarimg --quiet --raw '" + path + "'", false);
    std::remove(path.c_str());
    return result;
}

// Bounding box of the pixels that are not the background.
struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};
Box inkBox(Object& img, std::int32_t background) {
    Box b;
    int w = img.getInt("Width"), h = img.getInt("Height");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img.getInt("Pixel", {V(x), V(y)}) != background) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

}  // namespace

TEST(Barcodes, ScannerReadsSymbolsAtZeroAndNinetyDegrees) {
    struct Case {
        const char* member;
        const char* code;
        int angle;
        const char* expected;
    } cases[] = {
        {"DrawEAN13", "590123412345", 0, "2590123412345"},  // 12 digits: led by 2 (check digit as given)
        {"DrawEAN13", "4006381333931", 90, "4006381333931"},
        {"DrawEAN128", "0112345678901231", 0, "0112345678901231"},
        {"DrawEAN128", "10ABC123", 90, "10ABC123"},
    };
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        img.put("Width", {V(c.angle ? 150 : 520)});
        img.put("Height", {V(c.angle ? 520 : 150)});
        // The symbol's corner sits inside a white margin; at 90 degrees it runs upwards.
        int left = 20, top = c.angle ? 500 : 20;
        img.call(c.member, {V(c.code), V(80), V(2), V(c.angle), V(top), V(left)});
        std::string got = scan(img);
        if (std::string(c.code) == "590123412345") {
            // 2590123412345 has a wrong check digit; scanners refuse it, so look at its layout instead.
            Box b = inkBox(img, 0xFFFFFF);
            EXPECT_EQ(b.right - b.left + 1, 190);
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.member << " " << c.code << " at " << c.angle;
    }
}

TEST(Barcodes, LayoutPositionColoursAndRestoredCanvas) {
    Object img("Pixmora.Image");
    img.put("BrushColor", {V(0x00FF00)});  // new area takes the brush
    img.put("Width", {V(300)});
    img.put("Height", {V(150)});
    img.put("PenColor", {V(0x0000FF)});
    img.put("PenWidth", {V(3)});
    img.put("X", {V(10)});  // the pen position, as MoveTo(10, 20) leaves it
    img.put("Y", {V(20)});
    img.call("DrawEAN13", {V("4006381333931"), V(50)});
    Box b = inkBox(img, 0x00FF00);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.right - b.left + 1, 95);  // module width 1
    // Spaces are white whatever the brush; bars take the pen colour.
    EXPECT_EQ(img.getInt("Pixel", {V(11), V(30)}), 0xFFFFFF);
    EXPECT_EQ(img.getInt("Pixel", {V(10), V(30)}), 0x0000FF);
    EXPECT_EQ(img.getInt("BrushColor"), 0x00FF00);
    EXPECT_EQ(img.getInt("PenColor"), 0x0000FF);
    EXPECT_EQ(img.getInt("PenWidth"), 3);
    EXPECT_EQ(img.getInt("X"), 10);
    EXPECT_EQ(img.getInt("Y"), 20);

    for (int lineWidth : {0, 50}) {
        Object other("Pixmora.Image");
        other.put("Width", {V(200)});
        other.put("Height", {V(30)});
        other.call("DrawEAN13", {V("123"), V(10), V(lineWidth), V(0), V(0), V(0)});
        Box w = inkBox(other, 0xFFFFFF);
        EXPECT_EQ(w.left, 0);
        EXPECT_LE(w.right, 94);  // 95 modules of one pixel (the last is a bar)
        EXPECT_GE(w.right, 90);
    }
}

TEST(Barcodes, Messages) {
    Object img("Pixmora.Image");
    img.put("Width", {V(50)});
    img.put("Height", {V(50)});
    EXPECT_EQ(pixtest::failure([&] { img.call("DrawEAN13", {V("12A")}); }), "Barcode must be numeric");
    EXPECT_EQ(pixtest::failure([&] { img.call("DrawEAN13", {V("12345678901234")}); }).rfind("Invalid Text len (EAN13)", 0),
              0u);
    try {
        img.call("DrawEAN13", {V("12A")});
    } catch (const CallError& e) {
        EXPECT_EQ(e.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(e.scode, E_UNEXPECTED);
        EXPECT_EQ(e.source, "Pixmora.Image");
    }
    // Any length and content of a GS1-128 text draws (mostly outside the raster) without a crash.
    img.call("DrawEAN128", {V(std::string(5000, 'x')), V(10), V(49), V(33)});
    img.call("DrawEAN128", {V(""), V(INT32_MAX), V(1), V(-7), V(INT32_MAX), V(INT32_MIN)});
}
