// Font, pen and brush: defaults, the property rules, and saving and restoring them.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TCanvas.h"

using namespace gdi;

namespace {

TEST(CanvasState, Defaults) {
    TBitmap b;
    const TCanvas& c = b.canvas();
    EXPECT_EQ(c.font().name(), "MS Sans Serif");
    EXPECT_EQ(c.font().size(), 8);
    // Size 8 at 96 dpi is 8 * 96 / 72 = 10.67 pixels, rounded to 11; a height derived from a
    // positive size is stored as the negative.
    EXPECT_EQ(c.font().height(), -11);
    // The top bit marks a system colour, here index 8, which is window text in Windows, so the
    // default is an index and not an RGB value.
    EXPECT_EQ(c.font().color(), static_cast<TColor>(0x80000008u));
    EXPECT_EQ(c.font().style(), 0);
    EXPECT_EQ(c.font().escapement(), 0);
    EXPECT_EQ(c.brush().color(), 0xFFFFFF);
    EXPECT_EQ(c.brush().style(), BrushStyle::Solid);
    EXPECT_EQ(c.pen().color(), 0);
    EXPECT_EQ(c.pen().mode(), PenMode::Copy);
    EXPECT_EQ(c.pen().style(), PenStyle::Solid);
    EXPECT_EQ(c.pen().width(), 1);
    EXPECT_EQ(c.penPos(), (Point{0, 0}));
}

TEST(CanvasState, FontNameKeepsThirtyOneCharacters) {
    TFont f;
    f.setName(std::string(40, 'A'));
    EXPECT_EQ(f.name(), std::string(31, 'A'));
    std::string polish;
    for (int i = 0; i < 40; ++i) polish += "\xC5\x82";  // ł, two bytes each
    f.setName(polish);
    // The limit counts characters, not bytes: 31 letters of two bytes are 62 bytes. A cut at 31
    // bytes would split a letter in half.
    EXPECT_EQ(f.name(), polish.substr(0, 62));
    // An empty name is ignored and the earlier one stays.
    f.setName("");
    EXPECT_EQ(f.name(), polish.substr(0, 62));
    f.setName("Tahoma");
    EXPECT_EQ(f.name(), "Tahoma");
}

TEST(CanvasState, FontSizeAndHeightAt96Dpi) {
    struct Case {
        int size, height;
    };
    // Height is -(size * 96 / 72) rounded, so 10 gives 13.33 and then -13, and -8 turns the sign
    // round to 11. Each size must also survive the way back: 11 * 72 / 96 = 8.25 gives 8 again,
    // and 1 * 72 / 96 = 0.75 gives 1.
    for (const Case c : {Case{8, -11}, Case{10, -13}, Case{12, -16}, Case{1, -1}, Case{0, 0}, Case{72, -96},
                         Case{-8, 11}}) {
        TFont f;
        f.setSize(c.size);
        EXPECT_EQ(f.height(), c.height) << "size " << c.size;
        EXPECT_EQ(f.size(), c.size) << "size " << c.size;
    }
    TFont f;
    f.setHeight(-13);  // 9.75 points
    EXPECT_EQ(f.size(), 10);
    f.setHeight(-14);  // 10.5 points, half away from zero
    EXPECT_EQ(f.size(), 11);
    f.setSize(2147483647);  // no height fits: the conversion answers -1
    // The setter negates what the conversion answers, so the -1 for overflow ends up as a height
    // of 1.
    EXPECT_EQ(f.height(), 1);
}

TEST(CanvasState, StyleBitsPenWidthAndClearBrush) {
    TFont f;
    f.setStyle(19);
    // 19 is 16 + 2 + 1. The 16 belongs to none of the four styles and is dropped, which leaves
    // bold and italic.
    EXPECT_EQ(f.style(), 3);
    EXPECT_TRUE(f.bold() && f.italic() && !f.underline() && !f.strikeOut());

    TPen p;
    p.setWidth(4);
    // A negative width is ignored, not clamped, so the 4 set before it stays.
    p.setWidth(-5);
    EXPECT_EQ(p.width(), 4);

    TBrush br;
    br.setColor(0x123456);
    br.setStyle(BrushStyle::Cross);
    EXPECT_EQ(br.color(), 0x123456);
    br.setStyle(BrushStyle::Clear);
    // Choosing Clear resets the colour to white, while Cross above left it alone. Code that wants
    // a colour after Clear has to set it again.
    EXPECT_EQ(br.color(), 0xFFFFFF);
}

TEST(CanvasState, PenModesMapToTheRasterOperationsInHelpOrder) {
    const Rop2 expected[16] = {Rop2::Black,       Rop2::White,      Rop2::Nop,         Rop2::Not,
                               Rop2::CopyPen,     Rop2::NotCopyPen, Rop2::MergePenNot, Rop2::MaskPenNot,
                               Rop2::MergeNotPen, Rop2::MaskNotPen, Rop2::MergePen,    Rop2::NotMergePen,
                               Rop2::MaskPen,     Rop2::NotMaskPen, Rop2::XorPen,      Rop2::NotXorPen};
    // These are the values of the Windows R2_ constants, 1 to 16. Checking them beside the names
    // catches an enum whose members were renumbered, which the comparison by name alone would let
    // through.
    const int numbers[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(rop2Of(static_cast<PenMode>(m)), expected[m]) << "mode " << m;
        EXPECT_EQ(static_cast<int>(rop2Of(static_cast<PenMode>(m))), numbers[m]) << "mode " << m;
    }
}

TEST(CanvasState, SaveAndRestoreKeepPenPosition) {
    TBitmap b;
    TCanvas& c = b.canvas();
    c.pen().setColor(0x0000FF);
    c.pen().setWidth(3);
    c.brush().setColor(0x00FF00);
    c.font().setName("Tahoma");
    // The saved state has to be independent of the canvas: the changes that follow must not reach
    // it.
    const TCanvas::State saved = c.saveState();
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.brush().setStyle(BrushStyle::Clear);
    c.font().setStyle(fsBold);
    c.moveTo(10, 20);
    c.restoreState(saved);
    EXPECT_EQ(c.pen().color(), 0x0000FF);
    EXPECT_EQ(c.pen().width(), 3);
    // Setting Clear had turned the brush colour white, so restoring must bring back both the
    // colour and the style.
    EXPECT_EQ(c.brush().color(), 0x00FF00);
    EXPECT_EQ(c.brush().style(), BrushStyle::Solid);
    EXPECT_EQ(c.font().name(), "Tahoma");
    EXPECT_EQ(c.font().style(), 0);
    // The move came after the save, yet it survives the restore: the pen position is not part of
    // what is restored.
    EXPECT_EQ(c.penPos(), (Point{10, 20}));
}

TEST(CanvasState, CanvasFollowsItsBitmap) {
    TBitmap b;
    TCanvas& c = b.canvas();
    // The canvas is one object for the life of its bitmap, so the reference taken here stays good
    // after setSize below.
    EXPECT_EQ(&b.canvas(), &c);
    EXPECT_EQ(c.clipRect(), (Rect{0, 0, 0, 0}));
    c.lineTo(5, 5);  // nothing to draw on, no error
    b.setSize(30, 20);
    EXPECT_EQ(c.clipRect(), (Rect{0, 0, 30, 20}));
    // Reading outside the bitmap answers -1, which no RGB colour from 0 to 0xFFFFFF can equal.
    EXPECT_EQ(c.pixel(-1, 0), -1);
    c.setPixel(3, 4, 0x0000FF);
    EXPECT_EQ(c.pixel(3, 4), 0x0000FF);
    c.setPixel(-1, 4, 0x0000FF);  // outside: nothing happens
    c.setPixel(2, 2, static_cast<TColor>(0x80000005u));  // system colour: window background, white
    EXPECT_EQ(c.pixel(2, 2), 0xFFFFFF);
}

}  // namespace
