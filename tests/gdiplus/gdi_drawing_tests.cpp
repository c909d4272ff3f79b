// The GDI object's pen, outlines and text, and the transfer form, read back
// pixel by pixel through an Image object as a script would.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GdiFixture.h"

using namespace gditest;
using pixtest::failure;

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;

// The GDI object's picture copied onto an Image object of its size.
struct Picture {
    Object img{"Pixmora.Image"};
    int width, height;
    explicit Picture(Object& gdi) : width(gdi.getInt("Width")), height(gdi.getInt("Height")) {
        paint(img, width, height, 0);
        gdi.call("Draw", {V(img.get())});
    }
    std::int32_t at(int x, int y) { return pixel(img, x, y); }
};

// A new GDI object holding a white image.
void whiteImage(Object& gdi, int w, int h) {
    gdi.call("Create", {V(w), V(h)});
    gdi.call("Clear");
}

double penWidth(Object& gdi) { return gdi.get("PenWidth").changedTo(VT_R8).get()->dblVal; }

struct Box {
    int x0, y0, x1, y1;  // inclusive
};

// The bounds of the pixels that are not white inside [x0, x1) x [y0, y1).
std::optional<Box> inkIn(Picture& p, int x0, int y0, int x1, int y1) {
    std::optional<Box> box;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            if (p.at(x, y) == kWhite) continue;
            if (!box) box = Box{x, y, x, y};
            box->x0 = std::min(box->x0, x);
            box->y0 = std::min(box->y0, y);
            box->x1 = std::max(box->x1, x);
            box->y1 = std::max(box->y1, y);
        }
    return box;
}

std::optional<Box> inkAll(Picture& p) { return inkIn(p, 0, 0, p.width, p.height); }

TEST(GdiPen, NewObjectHasAnOpaqueBlackPenOnePixelWide) {
    Object gdi("Pixmora.GDI");
    EXPECT_EQ(gdi.getInt("PenColor"), 0);
    EXPECT_EQ(gdi.getInt("PenAlpha"), 255);
    EXPECT_EQ(penWidth(gdi), 1.0);
    gdi.put("PenWidth", {V(2.5)});
    EXPECT_EQ(penWidth(gdi), 2.5);
}

TEST(GdiPen, ColourAndAlphaAreKeptApartAndBothReachThePixels) {
    struct Case {
        std::optional<std::int32_t> color, alpha;
        std::int32_t alphaRead, seen;
    };
    const Case cases[] = {
        {255, std::nullopt, 255, rgb(255, 0, 0)},
        {255, 128, 128, rgb(255, 127, 127)},  // half-transparent red, not blue
        {std::nullopt, 128, 128, rgb(127, 127, 127)},  // alpha first: the pen stays black
        {rgb(0, 0, 255), 300, 44, rgb(211, 211, 255)},  // only the low 8 bits: 44
        {rgb(0, 200, 0), 0, 0, kWhite},
    };
    for (const Case& c : cases) {
        Object gdi("Pixmora.GDI");
        whiteImage(gdi, 120, 4);
        if (c.color) gdi.put("PenColor", {V(*c.color)});
        if (c.alpha) gdi.put("PenAlpha", {V(*c.alpha)});
        EXPECT_EQ(gdi.getInt("PenAlpha"), c.alphaRead);
        if (c.color) EXPECT_EQ(gdi.getInt("PenColor"), *c.color);
        gdi.call("DrawLine", {V(0), V(1), V(99), V(1)});
        Picture p(gdi);
        for (int x : {0, 50, 99}) EXPECT_EQ(p.at(x, 1), c.seen) << x;
        EXPECT_EQ(p.at(100, 1), kWhite);
        EXPECT_EQ(p.at(50, 0), kWhite);
        EXPECT_EQ(p.at(50, 2), kWhite);
    }
}

TEST(GdiPen, OutlinesCoverTheirLastRowAndColumn) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 30, 30);
    gdi.call("DrawRectangle", {V(0), V(0), V(10), V(10)});
    Picture p(gdi);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(p.at(i, 0), 0) << i;
        EXPECT_EQ(p.at(i, 10), 0) << i;
        EXPECT_EQ(p.at(0, i), 0) << i;
        EXPECT_EQ(p.at(10, i), 0) << i;
    }
    EXPECT_EQ(p.at(11, 5), kWhite);
    EXPECT_EQ(p.at(5, 11), kWhite);
    EXPECT_EQ(p.at(5, 5), kWhite);  // outline only
}

TEST(GdiPen, EllipsesFitTheirBoxAndACircleTakesTheWidthForTheHeight) {
    struct Case {
        std::optional<std::int32_t> w, h;
        Box box;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt, {10, 10, 110, 110}}, Case{100, 50, {10, 10, 110, 60}},
                          Case{40, -1, {10, 10, 50, 50}}}) {
        Object gdi("Pixmora.GDI");
        whiteImage(gdi, 130, 130);
        if (!c.w)
            gdi.call("DrawEllipse", {V(10), V(10)});
        else
            gdi.call("DrawEllipse", {V(10), V(10), V(*c.w), V(*c.h)});
        Picture p(gdi);
        const auto ink = inkAll(p);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->x0, c.box.x0, 1);
        EXPECT_NEAR(ink->y0, c.box.y0, 1);
        EXPECT_NEAR(ink->x1, c.box.x1, 1);
        EXPECT_NEAR(ink->y1, c.box.y1, 1);
        const int cx = (c.box.x0 + c.box.x1) / 2, cy = (c.box.y0 + c.box.y1) / 2;
        EXPECT_EQ(p.at(cx, cy), kWhite);  // outline only
    }
}

TEST(GdiPen, WidePensAndFarCoordinatesDrawWhatCanBeSeen) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 40, 40);
    gdi.put("PenWidth", {V(5.0)});
    gdi.call("DrawLine", {V(-2000000000), V(20), V(2000000000), V(20)});
    gdi.put("PenWidth", {V(1.0)});
    gdi.call("DrawRectangle", {V(5), V(5), V(2000000000), V(2000000000)});
    gdi.call("DrawEllipse", {V(-1000000000), V(30), V(2000000000), V(2000000000)});
    Picture p(gdi);
    for (int x : {0, 20, 39}) {
        EXPECT_EQ(p.at(x, 18), 0) << x;
        EXPECT_EQ(p.at(x, 22), 0) << x;
        EXPECT_EQ(p.at(x, 16), kWhite) << x;
        EXPECT_EQ(p.at(x, 30), 0) << x;  // the top of an ellipse two milliard pixels wide
        EXPECT_EQ(p.at(x, 32), kWhite) << x;
    }
    EXPECT_EQ(p.at(5, 10), 0);  // the rectangle's sides that can be seen
    EXPECT_EQ(p.at(10, 5), 0);
    EXPECT_EQ(p.at(10, 10), kWhite);
}

TEST(GdiPen, NothingIsDrawnWithoutAnImageOrOnAnIndexedOne) {
    Object none("Pixmora.GDI");
    none.call("DrawLine", {V(0), V(0), V(5), V(5)});
    none.call("DrawRectangle", {V(0), V(0), V(5), V(5)});
    none.call("DrawEllipse", {V(0), V(0)});
    none.call("DrawString", {V("text"), V(0.0), V(0.0)});
    EXPECT_EQ(none.getInt("PenAlpha"), 255);

    Object src("Pixmora.Image");
    paint(src, 20, 20, kWhite);
    src.put("PixelFormat", {V(3)});
    Object indexed("Pixmora.GDI");
    indexed.call("CreateFromImage", {V(src.get())});
    indexed.call("DrawLine", {V(0), V(5), V(19), V(5)});
    indexed.call("SetFont", {V("Tahoma"), V(12.0), V(0)});
    indexed.call("DrawString", {V("Ab"), V(0.0), V(0.0)});
    Picture p(indexed);
    EXPECT_FALSE(inkAll(p));
}

TEST(GdiText, DrawsBlackTextFromTheTopLeftCornerGiven) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 200, 60);
    gdi.put("PenColor", {V(255)});
    gdi.call("SetFont", {V("Tahoma"), V(20.0), V(1)});
    gdi.call("DrawString", {V("Hxg"), V(5.0), V(5.0)});
    Picture p(gdi);
    const auto ink = inkAll(p);
    ASSERT_TRUE(ink);
    // The layout box starts at (5, 5); the glyphs a little inside it, the
    // capital's top within the em, the descender below the baseline.
    EXPECT_GE(ink->x0, 5);
    EXPECT_LE(ink->x0, 12);
    EXPECT_GE(ink->y0, 5);
    EXPECT_LE(ink->y0, 12);
    EXPECT_GE(ink->y1, 5 + 20);
    EXPECT_LE(ink->y1, 5 + 26);
    int darkest = 255;
    for (int y = ink->y0; y <= ink->y1; ++y)
        for (int x = ink->x0; x <= ink->x1; ++x) {
            const std::int32_t c = p.at(x, y);
            EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);  // grey: the pen colour does not apply
            EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
            darkest = std::min(darkest, c & 0xFF);
        }
    EXPECT_EQ(darkest, 0);
}

TEST(GdiText, UnknownFamiliesFallBackAndNoFontDrawsNothing) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 200, 40);
    gdi.call("DrawString", {V("before any font"), V(0.0), V(0.0)});
    {
        Picture p(gdi);
        EXPECT_FALSE(inkAll(p));
    }
    for (double size : {0.0, -5.0, 1e9}) {  // fonts the library cannot make: no text
        gdi.call("SetFont", {V("Tahoma"), V(size), V(0)});
        gdi.call("DrawString", {V("x"), V(0.0), V(0.0)});
    }
    {
        Picture p(gdi);
        EXPECT_FALSE(inkAll(p));
    }
    gdi.call("SetFont", {V("No Such Family 1234"), V(16.0)});
    gdi.call("DrawString", {V("sans"), V(2.0), V(2.0)});
    Picture p(gdi);
    EXPECT_TRUE(inkAll(p));
}

TEST(GdiText, HostileTextsDrawWithoutHarm) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 100, 40);
    gdi.call("SetFont", {V("Tahoma"), V(12.0), V(4 | 8)});
    const std::string huge(1000000, 'W');
    for (const std::string& text : {std::string(), huge, std::string("a\0b", 3), std::string("\t\r\n\x01\x7f"),
                                    std::string("\xF0\x9F\x98\x80 \xE6\xBC\xA2 \xC3"), std::string(20000, '\n')})
        gdi.call("DrawString", {V(text), V(1.0), V(1.0)});
    for (float at : {-1e30f, 1e30f, -100000.0f})
        gdi.call("DrawString", {V(huge), V(double(at)), V(double(at))});
    Picture p(gdi);
    EXPECT_TRUE(inkAll(p));
}

}  // namespace
