// Effect and Resize of the Image object, called through IDispatch as a script would.
#include <gtest/gtest.h>

#include "tests/image/ImageClient.h"

namespace {

using pixtest::Object;
using V = ole::Variant;

// Red sits in the low byte, then green, then blue. Up to x = 36 red fits its byte (36 × 7 + 1 =
// 253); at x = 37 it is 260, whose ninth bit is ORed into green, so wider pictures stay repeatable
// but their channels mix.
std::int32_t pattern(int x, int y) { return (x * 7 + 1) | ((y * 5 + 3) << 8) | (((x + y) & 0xFF) << 16); }

// Writes every pixel from its position alone, so two images painted at the same size are equal and
// one can serve as the untouched reference for the other.
void paint(Object& img, int w, int h) {
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.put("Pixel", {V(x), V(y), V(pattern(x, y))});
}

// Lists the colours row by row without the size: a 2 × 3 and a 3 × 2 image can compare equal, so a
// test that changes the shape has to check Width and Height too.
std::vector<std::int32_t> pixels(Object& img) {
    std::vector<std::int32_t> out;
    const int w = img.getInt("Width"), h = img.getInt("Height");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(img.getInt("Pixel", {V(x), V(y)}));
    return out;
}

TEST(ImageEffect, NamesAndDefaults) {
    Object a("Pixmora.Image"), b("Pixmora.Image"), c("Pixmora.Image");
    for (Object* o : {&a, &b, &c}) paint(*o, 12, 9);
    a.call("Effect", {V("Contrast")});  // Param1 omitted: 10
    // Equal pixels show two things at once: the case of the name is ignored, and leaving out the
    // parameters means 10 and 0.
    b.call("Effect", {V("contrast"), V(10), V(0)});
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_EQ(a.getInt("PixelFormat"), 6);
    // Names are not trimmed, so one space at either end makes a known name unknown. PixelFormat
    // tells the outcomes apart: 6 after an effect that ran, 0 when nothing happened.
    for (const char* name : {" contrast", "contrast ", "no such effect"}) {
        c.call("Effect", {V(name)});  // succeeds, changes nothing
        EXPECT_EQ(c.getInt("PixelFormat"), 0) << name;
    }
    Object fresh("Pixmora.Image");
    paint(fresh, 12, 9);
    EXPECT_EQ(pixels(c), pixels(fresh));
}

TEST(ImageEffect, KeepRedTurnsAndMasks) {
    Object red("Pixmora.Image");
    red.put("Width", {V(2)});
    red.put("Height", {V(2)});
    red.put("Pixel", {V(0), V(0), V(0x102000 | 200)});  // red 200
    red.call("Effect", {V("keepred")});
    // The whole colour is compared, so 8 also proves that green (32 before) and blue (16 before)
    // are now 0.
    EXPECT_EQ(red.getInt("Pixel", {V(0), V(0)}), 8);  // round(200 × 10 / 256)

    Object turn("Pixmora.Image"), left("Pixmora.Image");
    paint(turn, 30, 20);
    paint(left, 30, 20);
    turn.call("Effect", {V("turn")});
    left.call("Effect", {V("TURNLEFT")});
    EXPECT_EQ(turn.getInt("Width"), 20);
    EXPECT_EQ(turn.getInt("Height"), 30);
    EXPECT_EQ(pixels(turn), pixels(left));

    Object m1("Pixmora.Image"), m2("Pixmora.Image");
    paint(m1, 26, 20);
    paint(m2, 26, 20);
    m1.call("Effect", {V("maskmandelbrot"), V(200)});
    m2.call("Effect", {V("maskmandelbrot")});
    EXPECT_EQ(pixels(m1), pixels(m2));
    EXPECT_EQ(m1.getInt("PixelFormat"), 0);  // drawn through the canvas: format kept
}

TEST(ImageResize, SizesAndMethods) {
    struct Case {
        int w, h;
        // Width, height, method and filter cut-off, in that order. A missing height follows the
        // old proportions: 200 × 300 / 400 = 150.
        std::initializer_list<V> args;
        int outW, outH;
    };
    const Case cases[] = {
        {400, 300, {V(200)}, 200, 150},
        {3, 2, {V(2)}, 2, 1},  // 2 × 2 / 3 truncated
        {40, 30, {V(100), V(50), V(7)}, 100, 50},
        {40, 30, {V(100), V(50), V(-1)}, 100, 50},
        {40, 30, {V(10), V(5), V(5), V(1)}, 10, 5},
    };
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        img.put("Width", {V(c.w)});
        img.put("Height", {V(c.h)});
        img.call("Resize", c.args);
        EXPECT_EQ(img.getInt("Width"), c.outW);
        EXPECT_EQ(img.getInt("Height"), c.outH);
    }
}

TEST(ImageResize, UnfilteredMethodsOnlyChangeTheSize) {
    Object img("Pixmora.Image");
    paint(img, 40, 30);
    // Has to be set before Resize, which paints the added area with it.
    img.put("BrushColor", {V(0x00FF00)});
    // Wider and lower at once: columns 40 to 59 are new, rows 20 to 29 are cut off.
    img.call("Resize", {V(60), V(20), V(7)});
    EXPECT_EQ(img.getInt("Pixel", {V(5), V(5)}), pattern(5, 5));  // the old picture at (0, 0)
    EXPECT_EQ(img.getInt("Pixel", {V(50), V(5)}), 0x00FF00);      // new area: the brush
    EXPECT_EQ(img.getInt("PixelFormat"), 0);
}

TEST(ImageResize, FilteredMatchesTheDefaults) {
    Object a("Pixmora.Image"), b("Pixmora.Image"), cut("Pixmora.Image");
    // 37 × 23 to 15 × 40 shrinks one axis and enlarges the other, so the defaults are compared in
    // both directions.
    for (Object* o : {&a, &b, &cut}) paint(*o, 37, 23);
    a.call("Resize", {V(15), V(40)});
    b.call("Resize", {V(15), V(40), V(5), V(10)});
    cut.call("Resize", {V(15), V(40), V(5), V(1)});
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_NE(pixels(a), pixels(cut));  // Lanczos cut off at distance 1
    EXPECT_EQ(a.getInt("PixelFormat"), 6);
}

TEST(ImageResize, Errors) {
    Object empty("Pixmora.Image");
    // The missing height is worked out as 5 × 0 / 0, after the new width has been stored.
    EXPECT_EQ(pixtest::failure([&] { empty.call("Resize", {V(5)}); }), "Division by zero");
    EXPECT_EQ(empty.getInt("Width"), 5);  // the width was already set
    // A failure of the resampler leaves the Image as it was: no new size,
    // no brush-filled area, the format kept.
    Object flat("Pixmora.Image");
    flat.put("Width", {V(10)});  // height 0
    // With the height given there is no division, so the empty source is first noticed by the
    // resampler.
    EXPECT_EQ(pixtest::failure([&] { flat.call("Resize", {V(5), V(5)}); }), "Source bitmap too small");
    EXPECT_EQ(flat.getInt("Width"), 10);
    EXPECT_EQ(flat.getInt("Height"), 0);
    EXPECT_EQ(flat.getInt("PixelFormat"), 0);
    // Sizes below 0 are refused before anything changes, as the setters word it.
    struct Case {
        std::initializer_list<V> args;
        // The width is checked first, against the old height, hence -3 x 6 and not -3 x 5. A good
        // width then counts as accepted, hence 5 x -2. Method 9, which does not filter, must fail
        // with the same words.
        const char* error;
    } cases[] = {
        {{V(-3), V(5)}, "Invalid image size -3 x 6"},
        {{V(-3), V(5), V(9)}, "Invalid image size -3 x 6"},
        {{V(5), V(-2)}, "Invalid image size 5 x -2"},
        {{V(5), V(-2), V(9)}, "Invalid image size 5 x -2"},
    };
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        paint(img, 4, 6);
        EXPECT_EQ(pixtest::failure([&] { img.call("Resize", c.args); }), c.error);
        EXPECT_EQ(img.getInt("Width"), 4);
        EXPECT_EQ(img.getInt("Height"), 6);
        EXPECT_EQ(img.getInt("PixelFormat"), 0);
        Object fresh("Pixmora.Image");
        paint(fresh, 4, 6);
        EXPECT_EQ(pixels(img), pixels(fresh));
    }
}

// Keeping one axis, or both, gives what resampling both passes gives: the
// interpolating filters copy along a kept axis, the smoothing ones blur it.
TEST(ImageResize, KeptAxes) {
    Object img("Pixmora.Image"), fresh("Pixmora.Image");
    paint(img, 9, 7);
    paint(fresh, 9, 7);
    img.call("Resize", {V(9), V(7)});  // Lanczos, same size
    EXPECT_EQ(pixels(img), pixels(fresh));
    // The format turns to 6 even though no pixel changed.
    EXPECT_EQ(img.getInt("PixelFormat"), 6);
    Object bell("Pixmora.Image");
    paint(bell, 9, 7);
    // Method 0 gives the neighbours some weight even at equal size, so the picture cannot come
    // back unchanged.
    bell.call("Resize", {V(9), V(7), V(0)});
    EXPECT_NE(pixels(bell), pixels(fresh));
    // Same width: every column of the result is the column resampled alone.
    Object tall("Pixmora.Image"), column("Pixmora.Image");
    paint(tall, 9, 7);
    tall.call("Resize", {V(9), V(12), V(5)});
    for (int x = 0; x < 9; ++x) {
        // The same object serves all nine columns. The previous round left it 12 high, so the size
        // goes back to 1 × 7 before the seven pixels are written.
        column.put("Width", {V(1)});
        column.put("Height", {V(7)});
        for (int y = 0; y < 7; ++y) column.put("Pixel", {V(0), V(y), V(pattern(x, y))});
        column.call("Resize", {V(1), V(12), V(5)});
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(tall.getInt("Pixel", {V(x), V(y)}), column.getInt("Pixel", {V(0), V(y)})) << x << " " << y;
    }
}

}  // namespace
