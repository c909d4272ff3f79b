// Text: the box painted with a solid brush, the pen position after it, turned
// text and the font left as it was, measures, styles and the faces behind
// the Windows names.
#include <gtest/gtest.h>

#include "CanvasFixture.h"
#include "platform/gdi/FontEngine.h"

using namespace gdi;
using namespace canvas_test;

namespace {

// Colours keep red in the lowest byte, so 0x0000FF is red and not blue.
constexpr TColor kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF;

TEST(CanvasText, WindowsFacesHaveTheirWindowsHeights) {
    struct Case {
        const char* name;
        int size, height;
        const char* family;
    };
    // The expected heights are those of the whole line, so size 8 measures 13 although its font
    // height is 11. The lower-case name shows that faces are found without regard to case.
    for (const Case k : {Case{"MS Sans Serif", 8, 13, "MS Sans Serif"}, Case{"MS Sans Serif", 10, 16, "MS Sans Serif"},
                         Case{"ms sans serif", 12, 20, "MS Sans Serif"}, Case{"Tahoma", 8, 13, "Tahoma"}}) {
        TBitmap b;
        TCanvas& c = b.canvas();
        c.font().setName(k.name);
        c.font().setSize(k.size);
        EXPECT_EQ(c.textHeight("Ag"), k.height) << k.name << " " << k.size;
        // An empty string still has the full line height; only its width is zero.
        EXPECT_EQ(c.textHeight(""), k.height) << k.name << " " << k.size;
        EXPECT_EQ(FontEngine::instance().faceFamily(c.font().request()), k.family);
    }
    // Windows names without a face of their own find their metric twins; any
    // other name still finds a face.
    EXPECT_EQ(FontEngine::instance().faceFamily({"Arial", -11}), "Liberation Sans");
    EXPECT_FALSE(FontEngine::instance().faceFamily({"No Such Face 123", -11}).empty());
}

TEST(CanvasText, WidthIsTheSumOfTheCharacters) {
    TBitmap b;
    TCanvas& c = b.canvas();
    EXPECT_EQ(c.textWidth(""), 0);
    EXPECT_GT(c.textWidth("a"), 0);
    // Widths must add up exactly, so there can be no kerning between characters and no rounding
    // that depends on the length of the string.
    EXPECT_EQ(c.textWidth("abcabc"), 2 * c.textWidth("abc"));
    EXPECT_EQ(c.textWidth("ab") + c.textWidth("c"), c.textWidth("abc"));
    // The d is written as \x64 because a plain d after \xB3 would be read as one more hex digit of
    // that escape.
    EXPECT_GT(c.textWidth("\xC5\x81\xC3\xB3\x64\xC5\xBA"), 0);  // Łódź
    const int regular = c.textWidth("abc");
    c.font().setStyle(fsBold);
    EXPECT_GT(c.textWidth("abc"), regular);
    c.font().setName("Liberation Sans");
    c.font().setSize(30);
    // Size 30 is 3.75 times size 8, so a factor of three leaves room for the difference between
    // the two faces.
    EXPECT_GT(c.textWidth("abc"), 3 * regular);
    EXPECT_GT(c.textHeight("abc"), 30);
}

TEST(CanvasText, SolidBrushPaintsTheBoxAndThePenMovesOn) {
    TBitmap b = filled(120, 60, kBlack);
    TCanvas& c = b.canvas();
    c.font().setColor(kRed);
    c.textOut(10, 20, "abc");
    const Size box = c.textExtent("abc");
    EXPECT_EQ(c.penPos(), (Point{10 + box.cx, 20}));
    // Against the black background both the white box and the red glyphs count as ink, so these
    // bounds are those of the box, and they must match the measured extent to the pixel.
    const Bounds painted = inkBounds(b, kBlack);
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 20);
    EXPECT_EQ(painted.width(), box.cx);
    EXPECT_EQ(painted.height(), box.cy);
    const int white = countColor(b, kWhite), red = countColor(b, kRed);
    // White and red together fill the box completely, so there are no blended edge pixels and no
    // gaps left in the background.
    EXPECT_EQ(white + red, box.cx * box.cy);
    EXPECT_GT(red, 10);

    // A clear brush leaves the box alone: only the glyphs are painted.
    TBitmap t = filled(120, 60, kBlack);
    TCanvas& ct = t.canvas();
    ct.font().setColor(kRed);
    ct.brush().setStyle(BrushStyle::Clear);
    ct.textOut(10, 20, "abc");
    EXPECT_EQ(countColor(t, kWhite), 0);
    // The glyphs must cover the same number of pixels with and without the box, so the brush has
    // no influence on how they are drawn.
    EXPECT_EQ(countColor(t, kRed), red);
    EXPECT_EQ(ct.penPos(), (Point{10 + box.cx, 20}));
}

TEST(CanvasText, TextIgnoresThePenMode) {
    TBitmap b = filled(60, 30, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setMode(PenMode::Xor);
    c.font().setColor(kRed);
    c.textOut(2, 2, "Hi");
    // Xor of red onto the white box would give 0xFFFFFF ^ 0x0000FF = 0xFFFF00, and no pixel would
    // count as red.
    EXPECT_GT(countColor(b, kRed), 5);
}

TEST(CanvasText, UnderlineAndStrikeoutRunTheWholeWidth) {
    // Counts the rows in which each pixel from x up to x + width is red. The comparison yields 0
    // or 1 and is added to the total.
    auto fullRows = [](const TBitmap& b, int x, int width) {
        int rows = 0;
        for (int y = 0; y < b.height(); ++y) rows += countColor(b, kRed, x, y, x + width, y + 1) == width;
        return rows;
    };
    for (const char* face : {"MS Sans Serif", "Liberation Sans"}) {
        TBitmap plain = filled(100, 40, kWhite), lined = filled(100, 40, kWhite);
        int width = 0;
        for (TBitmap* b : {&plain, &lined}) {
            TCanvas& c = b->canvas();
            c.font().setName(face);
            c.font().setColor(kRed);
            c.brush().setStyle(BrushStyle::Clear);
            if (b == &lined) c.font().setStyle(fsUnderline | fsStrikeOut);
            c.textOut(5, 5, "xxxx");
            width = c.textWidth("xxxx");
        }
        // The strokes of the letter x leave gaps in each row, so without the styles no row is red
        // from end to end.
        EXPECT_EQ(fullRows(plain, 5, width), 0) << face;
        // One row at least for the underline and one for the strikeout; a thicker line may add
        // more, hence no exact number.
        EXPECT_GE(fullRows(lined, 5, width), 2) << face;
    }
}

TEST(CanvasText, TurnedTextRunsAboutItsTopLeftCorner) {
    struct Case {
        int degrees;
        // Where the ink lies, relative to (100, 100) and in units of the
        // text's width w and height h.
        int left, top, right, bottom;  // -1: -extent, 0: near the corner, 1: +extent
        bool tall;
    };
    // Angles run anticlockwise. At 90 degrees the text climbs from the corner, so its ink reaches
    // up by w (top -1) and right by h (right 1), while left and bottom stay near 100. -90 has to
    // give the same picture as 270.
    for (const Case k : {Case{0, 0, 0, 1, 1, false}, Case{90, 0, -1, 1, 0, true}, Case{180, -1, -1, 0, 0, false},
                         Case{270, -1, 0, 0, 1, true}, Case{-90, -1, 0, 0, 1, true}}) {
        TBitmap b = filled(200, 200, kWhite);
        TCanvas& c = b.canvas();
        c.font().setName("Liberation Sans");
        c.font().setSize(14);
        c.brush().setStyle(BrushStyle::Clear);
        c.textOut(100, 100, "HHHHHHHH", k.degrees);
        // The measures are those of the unturned text, since the angle given to textOut does not
        // stay in the font.
        const int w = c.textWidth("HHHHHHHH"), h = c.textHeight("HHHHHHHH");
        const Bounds ink = inkBounds(b, kWhite);
        // The cell's corner, not the ink's: leading above the capitals and
        // the side bearings leave a margin.
        const int tol = h / 3;
        // With sign 0 the edge must lie within tol of the corner on either side. With a sign it
        // must lie between the corner and the far end of the extent, plus tol. This only bounds
        // the ink; that it covers enough of the extent is checked separately below.
        auto near = [&](int got, int sign, int extent) {
            const int want = 100 + sign * extent;
            return sign == 0 ? got >= 100 - tol && got <= 100 + tol
                             : (sign < 0 ? got >= want - tol && got <= 100 : got <= want + tol && got >= 100);
        };
        // At 0 and 180 degrees the text's width lies along x; at the other angles width and height
        // change places.
        const bool across = k.degrees % 180 == 0;
        EXPECT_TRUE(near(ink.left, k.left, across ? w : h)) << k.degrees << ": left " << ink.left;
        EXPECT_TRUE(near(ink.right, k.right, across ? w : h)) << k.degrees << ": right " << ink.right;
        EXPECT_TRUE(near(ink.top, k.top, across ? h : w)) << k.degrees << ": top " << ink.top;
        EXPECT_TRUE(near(ink.bottom, k.bottom, across ? h : w)) << k.degrees << ": bottom " << ink.bottom;
        EXPECT_EQ(ink.height() > ink.width(), k.tall) << k.degrees;
        // The glyphs fill most of their extent along the baseline.
        EXPECT_GT(k.tall ? ink.height() : ink.width(), w * 8 / 10) << k.degrees;
        // The pen moves right by the unturned width at each angle, not along the turned baseline.
        EXPECT_EQ(c.penPos(), (Point{100 + w, 100})) << k.degrees;
    }
}

TEST(CanvasText, TurnedTextLeavesTheFontAsItWas) {
    TBitmap b = filled(200, 200, kWhite);
    TCanvas& c = b.canvas();
    c.font().setName("DejaVu Sans");
    c.font().setSize(12);
    c.font().setStyle(fsItalic);
    // A copy, so that any property changed while drawing turned text shows up in the comparison.
    const TFont before = c.font();
    c.textOut(50, 150, "Upwards", 90);
    EXPECT_EQ(c.font(), before);
    EXPECT_EQ(c.font().escapement(), 0);
    // Wipes the turned text, so the bounds below belong to the second string alone. Ink wider than
    // it is tall shows that the angle did not carry over to the next call.
    b.fill(kWhite);
    c.textOut(50, 50, "Across");
    const Bounds ink = inkBounds(b, kWhite);
    EXPECT_GT(ink.width(), ink.height());
}

TEST(CanvasText, TurnedBoxIsPaintedWithTheText) {
    TBitmap b = filled(200, 200, kBlack);
    TCanvas& c = b.canvas();
    c.font().setName("Liberation Sans");
    c.font().setSize(12);
    c.textOut(100, 100, "Box", 90);
    const int w = c.textWidth("Box"), h = c.textHeight("Box");
    const Bounds painted = inkBounds(b, kBlack);
    // At 90 degrees the box is as wide as the text is high, and the other way round. One pixel of
    // slack allows for rounding at the turned edges.
    EXPECT_NEAR(painted.width(), h, 1);
    EXPECT_NEAR(painted.height(), w, 1);
    // The glyphs are black like the background, so black pixels inside the painted bounds are
    // counted with the white ones. The sum should be the area w * h, give or take w + h, which is
    // about half the outline. The bounds are inclusive and countColor takes exclusive ends, hence
    // the + 1.
    EXPECT_NEAR(countColor(b, kWhite) + countColor(b, kBlack, painted.left, painted.top, painted.right + 1,
                                                   painted.bottom + 1),
                w * h, w + h);
}

TEST(CanvasText, BitmapOnlyFacesStayUpright) {
    // The default face, like the raster fonts, cannot be turned.
    TBitmap upright = filled(200, 100, kWhite), turned = filled(200, 100, kWhite);
    upright.canvas().textOut(20, 50, "Raster font");
    turned.canvas().textOut(20, 50, "Raster font", 90);
    EXPECT_EQ(map(upright, kBlack), map(turned, kBlack));
}

TEST(CanvasText, TextOnOtherFormatsAndEmptyBitmaps) {
    for (PixelFormat f : {PixelFormat::Bits24, PixelFormat::Bits8, PixelFormat::Bits1}) {
        TBitmap b = filled(60, 20, kWhite);
        // The format changes after the fill and before the text, so drawing happens on a raster
        // that is already in the format under test.
        b.setPixelFormat(f);
        b.canvas().font().setColor(kBlack);
        b.canvas().textOut(1, 1, "Text");
        EXPECT_GT(countColor(b, kBlack), 10) << static_cast<int>(f);
    }
    TBitmap empty;
    empty.canvas().textOut(0, 0, "nothing to draw on", 30);
    // The pen moves on even when there is nothing to paint on, and by the unturned width although
    // the angle is 30.
    EXPECT_EQ(empty.canvas().penPos().x, empty.canvas().textWidth("nothing to draw on"));
}

TEST(CanvasText, MalformedUtf8StillDraws) {
    EXPECT_EQ(decodeUtf8("a\xC5\x82"), std::u32string(U"a\u0142"));
    // The literal is split because b is a hex digit and would otherwise join the \xFF escape. A
    // byte that cannot start a character becomes one replacement mark, and decoding goes on with
    // the next byte.
    EXPECT_EQ(decodeUtf8("\xFF" "b"), std::u32string(U"\uFFFDb"));
    // A lead byte with nothing after it also gives one mark, and must not cause a read past the
    // end.
    EXPECT_EQ(decodeUtf8("\xC5"), std::u32string(U"\uFFFD"));
    // These two bytes are an overlong form of the slash. Each one is replaced by itself, so no
    // slash comes out.
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), std::u32string(U"\uFFFD\uFFFD"));  // overlong
    TBitmap b = filled(60, 20, kWhite);
    b.canvas().textOut(1, 1, "\xFF\xFE\xC5");
    EXPECT_GT(b.canvas().penPos().x, 1);
}

}  // namespace
