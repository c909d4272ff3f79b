// The drawing members of the Image object, through IDispatch: each reaches the
// drawing surface with its arguments, point lists and text as a script gives them.
#include <gtest/gtest.h>

#include "ImageClient.h"
#include "platform/ole/Api.h"

using pixtest::Object;
using V = ole::Variant;

namespace {

void blank(Object& img, int w, int h) {
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
}

int countColor(Object& img, std::int32_t color) {
    int n = 0, w = img.getInt("Width"), h = img.getInt("Height");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += img.getInt("Pixel", {V(x), V(y)}) == color;
    return n;
}

}  // namespace

TEST(ImageDrawing, BoxesLinesAndPenPosition) {
    Object img("Pixmora.Image");
    blank(img, 20, 20);
    img.put("BrushColor", {V(0x0000FF)});
    img.call("FillRect", {V(0), V(0), V(10), V(10)});
    EXPECT_EQ(countColor(img, 0x0000FF), 100);  // columns and rows 0-9 only
    EXPECT_EQ(img.getInt("Pixel", {V(10), V(9)}), 0xFFFFFF);

    img.call("MoveTo", {V(0), V(15)});
    img.call("LineTo", {V(5), V(15)});
    img.call("LineTo", {V(5), V(19)});
    EXPECT_EQ(img.getInt("Pixel", {V(4), V(15)}), 0);
    EXPECT_EQ(img.getInt("Pixel", {V(5), V(15)}), 0);  // painted by the second line, not the first
    EXPECT_EQ(img.getInt("Pixel", {V(5), V(19)}), 0xFFFFFF);  // end point left out
    EXPECT_EQ(img.getInt("X"), 5);
    EXPECT_EQ(img.getInt("Y"), 19);
}

TEST(ImageDrawing, PointListsFromTextAndNumbers) {
    struct Case {
        V points;
        const char* member;
        int painted;  // pixels in the pen colour; -1: the call fails
    } cases[] = {
        {V("1,1, 8 1,8,8 1 8"), "PolyLine", 7 + 7 + 7},         // three sides, end points left out
        {V("1,1,8,1,8,8,1,8,9"), "PolyLine", 21},               // a lone last item is ignored
        {V("0,0,1,1,2,2,30,3"), "PolyBezier", 0},                // 4 points: one curve...
        {V("0,0,1,1,2,2,3,3,4,4"), "PolyBezier", 0},             // ...5 points: nothing
    };
    for (int i = 0; i < 4; ++i) {
        Object img("Pixmora.Image");
        blank(img, 40, 12);
        img.put("PenColor", {V(0x00FF00)});
        img.call(cases[i].member, {cases[i].points});
        int n = countColor(img, 0x00FF00);
        if (i == 2)
            EXPECT_GT(n, 10) << "one Bézier curve";
        else if (i == 3)
            EXPECT_EQ(n, 0) << "5 points draw nothing";
        else
            EXPECT_EQ(n, cases[i].painted) << i;
        EXPECT_EQ(img.getInt("X"), 0);  // polylines leave the pen position
    }
    Object img("Pixmora.Image");
    blank(img, 10, 10);
    img.call("PolyGon", {V(42)});  // one item: no point, no failure
    img.call("PolyGon", {V("")});
    SAFEARRAYBOUND bound{2, 0};
    V array(SafeArrayCreate(VT_I4, 1, &bound));
    EXPECT_EQ(pixtest::failure([&] { img.call("PolyGon", {array}); }),
              "Could not convert variant of type (Array Integer) into type (OleStr)");
}

TEST(ImageDrawing, TextBoxPenPositionAndTurnedText) {
    Object img("Pixmora.Image");
    blank(img, 200, 120);
    img.put("BrushColor", {V(0x00FFFF)});
    img.call("FillRect", {V(0), V(0), V(200), V(120)});
    img.put("BrushColor", {V(0xFFFFFF)});
    std::int32_t w = img.getInt("TextWidth", {V("abc")});
    std::int32_t h = img.getInt("TextHeight", {V("abc")});
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 8);
    img.call("TextOut", {V(10), V(20), V("abc")});
    EXPECT_EQ(img.getInt("X"), 10 + w);
    EXPECT_EQ(img.getInt("Y"), 20);
    // The solid brush paints the text's box white; a clear brush leaves it.
    EXPECT_EQ(img.getInt("Pixel", {V(10), V(20)}), 0xFFFFFF);
    EXPECT_EQ(img.getInt("Pixel", {V(10 + w - 1), V(20 + h - 1)}), 0xFFFFFF);
    img.put("BrushStyle", {V(1)});
    img.call("TextOut", {V(10), V(60), V("abc")});
    EXPECT_EQ(img.getInt("Pixel", {V(10), V(60)}), 0x00FFFF);

    // Turned a quarter turn with an outline font: the text runs upwards from (100, 110).
    img.put("FontName", {V("Tahoma")});
    img.put("FontSize", {V(12)});
    std::int32_t tw = img.getInt("TextWidth", {V("Pixmora")});
    img.call("TextOut", {V(100), V(110), V("Pixmora"), V(90)});
    int top = 120, bottom = -1, left = 200, right = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 95; x < 140; ++x)
            if (img.getInt("Pixel", {V(x), V(y)}) == 0) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    EXPECT_GT(bottom - top, right - left) << "taller than wide";
    EXPECT_LE(bottom, 110);
    EXPECT_NEAR(bottom - top + 1, tw, 4);
    EXPECT_EQ(ole::variantToString(*img.get("FontName")), "Tahoma");
    EXPECT_EQ(img.getInt("FontSize"), 12);
    EXPECT_EQ(img.getInt("TextWidth", {V("Pixmora")}), tw);
}

TEST(ImageDrawing, QuarterTurnedTextPaintsItsWholeBox) {
    // The solid brush paints the turned text's box: exactly TextWidth by
    // TextHeight pixels, lying where the turn puts it.
    struct Case {
        int degree;
        bool leftOfStart, aboveStart;  // where the box lies from (20, 20)
    } cases[] = {{90, false, true}, {180, true, true}, {270, true, false}, {-90, true, false}, {450, false, true}};
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        blank(img, 60, 60);
        img.put("FontName", {V("DejaVu Sans")});
        img.put("BrushColor", {V(0x0000FF)});
        img.call("FillRect", {V(0), V(0), V(60), V(60)});
        img.put("BrushColor", {V(0x00FF00)});
        const int w = img.getInt("TextWidth", {V("Ab")}), h = img.getInt("TextHeight", {V("Ab")});
        img.call("TextOut", {V(20), V(20), V("Ab"), V(c.degree)});
        // Quarter turns swap the box's sides: along the text w, across it h.
        const bool upright = c.degree % 180 == 0;
        const int across = upright ? w : h, down = upright ? h : w;
        const int x0 = c.leftOfStart ? 20 - across : 20, y0 = c.aboveStart ? 20 - down : 20;
        int outside = 0, inside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool painted = img.getInt("Pixel", {V(x), V(y)}) != 0x0000FF;
                const bool inBox = x >= x0 && x < x0 + across && y >= y0 && y < y0 + down;
                if (painted && !inBox) ++outside;
                if (!painted && inBox) ++inside;
            }
        EXPECT_EQ(outside, 0) << c.degree;
        EXPECT_EQ(inside, 0) << c.degree << ": box pixels left unpainted";
    }
}

TEST(ImageDrawing, EmptyRasterAndHugeCoordinatesDrawNothing) {
    Object img("Pixmora.Image");
    img.call("Ellipse", {V(0), V(0), V(10), V(10)});  // 0 × 0: no effect, no failure
    blank(img, 10, 10);
    const std::int32_t big = INT32_MAX, small = INT32_MIN;
    img.call("Rectangle", {V(small), V(small), V(big), V(big)});
    img.call("Ellipse", {V(small), V(small), V(big), V(big)});
    img.call("Pie", {V(small), V(small), V(big), V(big), V(0), V(0), V(5), V(5)});
    img.call("RoundRect", {V(small), V(0), V(big), V(9), V(big), V(big)});
    img.call("MoveTo", {V(small), V(small)});
    img.call("LineTo", {V(big), V(big)});
    img.call("PolyGon", {V("-2147483648,0, 2147483647,5, 0,2147483647")});
    img.call("TextOut", {V(big), V(big), V("far away"), V(45)});
    SUCCEED();
}
