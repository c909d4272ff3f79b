// The GDI object's pen, outlines and text, and the transfer form, read back
// pixel by pixel through an Image object as a script would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>
#include <string>

#include "GdiFixture.h"

using namespace gditest;
using pixtest::failure;

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;

// The GDI object's picture, read from the BMP file it saves into a stream
// (reading it pixel by pixel through an Image would take a call per pixel).
struct Picture {
    int width = 0, height = 0;
    std::vector<std::int32_t> pixels;  // COLORREF, rows top-down
    explicit Picture(Object& gdi) {
        auto stream = ole::createMemoryStream();
        gdi.call("SaveToStream", {streamArg(stream), V("image/bmp")});
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        const std::vector<std::uint8_t> bmp = ole::readAllBytes(stream.get());
        auto u32 = [&](std::size_t at) { return std::uint32_t(bmp.at(at)) | bmp.at(at + 1) << 8 | bmp.at(at + 2) << 16 | std::uint32_t(bmp.at(at + 3)) << 24; };
        const std::uint32_t offset = u32(10);
        width = std::int32_t(u32(18));
        const std::int32_t rows = std::int32_t(u32(22));
        height = std::abs(rows);
        const int bytes = (bmp.at(28) | bmp.at(29) << 8) / 8;
        const std::size_t stride = (std::size_t(width) * bytes + 3) / 4 * 4;
        pixels.resize(std::size_t(width) * height);
        for (int y = 0; y < height; ++y) {
            const std::size_t row = offset + stride * std::size_t(rows > 0 ? height - 1 - y : y);
            for (int x = 0; x < width; ++x) {
                const std::size_t at = row + std::size_t(x) * bytes;
                pixels[std::size_t(y) * width + x] = bmp.at(at + 2) | bmp.at(at + 1) << 8 | bmp.at(at) << 16;
            }
        }
    }
    std::int32_t at(int x, int y) const { return pixels.at(std::size_t(y) * width + x); }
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
        if (c.color) {
            EXPECT_EQ(gdi.getInt("PenColor"), *c.color);
        }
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

// --- The transfer form -----------------------------------------------------

V currency(std::int64_t tenThousandths) {
    VARIANT v{};
    v.vt = VT_CY;
    v.cyVal.int64 = tenThousandths;
    return V(v);
}

constexpr int kFormWidth = 800, kFormHeight = 300;
const char* const kAccount = "61 1090 1014 0000 0712 1981 2874";

void fill(Object& gdi, const std::string& recipient, const std::string& account, std::int64_t amount,
          const std::string& payer, const std::string& title) {
    gdi.call("FillDruczek", {V(recipient), V(account), currency(amount), V(payer), V(title)});
}

// Every character in its own cell of 19 pixels, and nothing past the last.
void expectCells(Picture& p, int x, int y, int count) {
    for (int i = 0; i < count; ++i) {
        const auto ink = inkIn(p, x + 19 * i - 2, y, x + 19 * (i + 1) - 2, y + 24);
        ASSERT_TRUE(ink) << "cell " << i << " at " << x << "," << y;
        EXPECT_GE(ink->x0, x + 19 * i) << i;
        EXPECT_LT(ink->x1, x + 19 * (i + 1)) << i;
    }
    EXPECT_FALSE(inkIn(p, x + 19 * count, y, x + 19 * (count + 1), y + 24)) << x << "," << y;
}

TEST(GdiTransferForm, WritesEveryFieldInItsPlace) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, kFormWidth, kFormHeight);
    fill(gdi, "Spółdzielnia Mieszkaniowa", kAccount, 12345600, "Jan Kowalski", "Czynsz za grudzień");
    Picture p(gdi);
    expectCells(p, 236, 78, 26);   // the account number without its spaces
    expectCells(p, 446, 108, 3);   // PLN
    expectCells(p, 525, 108, 7);   // 1234.56
    // Texts start at their left edge and stay in their rows.
    struct Row {
        int x, y, height;
    };
    for (const Row& r : {Row{236, 11, 24}, Row{236, 139, 22}, Row{236, 169, 24}, Row{236, 232, 24}, Row{17, 16, 16},
                         Row{17, 48, 16}, Row{7, 80, 16}, Row{7, 168, 12}, Row{7, 205, 16}, Row{7, 260, 16}}) {
        const auto ink = inkIn(p, r.x - 4, r.y, r.x + 170, r.y + r.height);
        ASSERT_TRUE(ink) << r.x << "," << r.y;
        EXPECT_GE(ink->x0, r.x) << r.x << "," << r.y;
        EXPECT_LE(ink->x0, r.x + 12) << r.x << "," << r.y;  // the words start with a space
    }
    // The receipt's bold amount is centred in its 178 pixels.
    const auto amount = inkIn(p, 0, 139, 200, 162);
    ASSERT_TRUE(amount);
    EXPECT_NEAR((amount->x0 + amount->x1) / 2.0, 7 + 178 / 2.0, 4);
    // Nothing between the strip and the main part, nothing in rows left empty.
    EXPECT_FALSE(inkIn(p, 200, 0, 234, kFormHeight));
    EXPECT_FALSE(inkIn(p, 236, 43, kFormWidth, 66));   // the recipient fitted on one line
    EXPECT_FALSE(inkIn(p, 0, 97, 200, 135));           // and in one line of the strip
}

TEST(GdiTransferForm, LeavesTheAmountOutWhenItIsNotAbove0) {
    for (std::int64_t amount : {std::int64_t(0), std::int64_t(-12345600)}) {
        Object gdi("Pixmora.GDI");
        whiteImage(gdi, kFormWidth, kFormHeight);
        fill(gdi, "Odbiorca", kAccount, amount, "Zleceniodawca", "Tytuł");
        Picture p(gdi);
        expectCells(p, 446, 108, 3);
        EXPECT_FALSE(inkIn(p, 520, 100, kFormWidth, 135)) << amount;  // no figures
        EXPECT_FALSE(inkIn(p, 236, 139, kFormWidth, 162)) << amount;  // no words
        EXPECT_FALSE(inkIn(p, 0, 137, 200, 202)) << amount;           // nothing in the strip's amount
        EXPECT_TRUE(inkIn(p, 236, 169, kFormWidth, 193)) << amount;   // the rest is there
        EXPECT_TRUE(inkIn(p, 0, 260, 200, 290)) << amount;
    }
}

TEST(GdiTransferForm, RefusesWithoutAnImageOrWithAnAmountItCannotSay) {
    Object none("Pixmora.GDI");
    EXPECT_EQ(failure([&] { fill(none, "a", "1", 10000, "b", "c"); }), "No image");
    for (std::int64_t amount : {std::int64_t(10000000000000), std::int64_t(9999999999950), INT64_MAX}) {
        Object gdi("Pixmora.GDI");
        whiteImage(gdi, kFormWidth, kFormHeight);
        EXPECT_EQ(failure([&] { fill(gdi, "Odbiorca", kAccount, amount, "Zleceniodawca", "Tytuł"); }),
                  "Amount out of range (0 to 999999999.99)");
        Picture p(gdi);
        EXPECT_FALSE(inkAll(p)) << amount;  // refused before anything was drawn
    }
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, kFormWidth, kFormHeight);
    fill(gdi, "", "", 9999999999949, "", "");  // 999 999 999.99, the largest
    Picture p(gdi);
    expectCells(p, 525, 108, 12);
}

TEST(GdiTransferForm, BreaksLongTextsAtASpaceOrCommaAndCutsWhatHasNoLine) {
    std::string recipient, payer;
    for (int i = 0; i < 12; ++i) recipient += "Odbiorca" + std::to_string(i) + ", ";
    for (int i = 0; i < 40; ++i) payer += "Zleceniodawca" + std::to_string(i) + " ";
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, 1400, kFormHeight);
    fill(gdi, recipient, kAccount, 10000, payer, std::string(300000, 'T'));
    Picture p(gdi);
    // The recipient's first line ends before 500 pixels; the rest, whatever
    // its length, goes on the second.
    const auto first = inkIn(p, 230, 11, 1400, 35), second = inkIn(p, 230, 43, 1400, 67);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->x1, 236 + 500);
    EXPECT_GT(second->x1, 236 + 500);
    // The payer is drawn smaller, two lines each narrower than 500 pixels;
    // the title, one word too long for any line, is cut to its first letter
    // on each of its lines.
    for (int y : {169, 201, 232, 264}) {
        const auto line = inkIn(p, 230, y, 1400, y + 24);
        ASSERT_TRUE(line) << y;
        EXPECT_LT(line->x1, 236 + (y < 232 ? 500 : 20)) << y;
    }
    // The receipt strip keeps to its 178 pixels.
    EXPECT_FALSE(inkIn(p, 190, 0, 230, kFormHeight));
}

TEST(GdiTransferForm, HostileTextsAreDrawnOrCutWithoutHarm) {
    Object gdi("Pixmora.GDI");
    whiteImage(gdi, kFormWidth, kFormHeight);
    const std::string huge(200000, 'x');
    const std::string spaced = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "ab, ";
        return s;
    }();
    fill(gdi, huge, huge, 10000, spaced, huge);
    fill(gdi, "", "", 10000, "", "");
    fill(gdi, std::string("\0\n\r\t", 4), "\xF0\x9F\x98\x80\xC3", 1, "\xE6\xBC\xA2\xE5\xAD\x97", std::string(5000, ' '));
    Picture p(gdi);
    EXPECT_TRUE(inkAll(p));

    // An indexed image: nothing is drawn and nothing fails.
    Object src("Pixmora.Image");
    paint(src, 100, 100, kWhite);
    src.put("PixelFormat", {V(3)});
    Object indexed("Pixmora.GDI");
    indexed.call("CreateFromImage", {V(src.get())});
    fill(indexed, "a", kAccount, 10000, "b", "c");
    Picture q(indexed);
    EXPECT_FALSE(inkAll(q));
}

}  // namespace
