// The Image object's state and properties, through IDispatch.
#include <gtest/gtest.h>

#include "ImageClient.h"

using pixtest::Object;
using V = ole::Variant;

namespace {

std::string text(const ole::Variant& v) { return ole::variantToString(*v); }

}  // namespace

TEST(ImageProperties, NewObjectDefaults) {
    Object img("Pixmora.Image");
    struct Case {
        const char* name;
        std::int32_t value;
    } cases[] = {{"Width", 0},          {"Height", 0},     {"PixelFormat", 0}, {"FontSize", 8},
                 {"FontColor", INT32_MIN + 8}, {"FontStyle", 0}, {"BrushColor", 16777215}, {"BrushStyle", 0},
                 {"PenColor", 0},       {"PenMode", 4},    {"PenStyle", 0},    {"PenWidth", 1},
                 {"X", 0},              {"Y", 0}};
    for (const Case& c : cases) EXPECT_EQ(img.getInt(c.name), c.value) << c.name;
    EXPECT_EQ(text(img.get("FontName")), "MS Sans Serif");
    V mono = img.get("Monochrome");
    // The type is checked as well as the value, since an integer 0 would look the same to a loose
    // comparison.
    EXPECT_EQ(mono.vt(), VT_BOOL);
    EXPECT_EQ(mono.get()->boolVal, VARIANT_FALSE);
}

TEST(ImageProperties, ValuesReduceOrAreRefused) {
    Object img("Pixmora.Image");
    struct Case {
        const char* name;
        std::int32_t set;
        // The accepted styles read back as a remainder: 9 and 14 by 8 give 1 and 6, 19 and 20 by
        // 16 give 3 and 4. PenStyle 15 would leave 7 and is refused. Negative styles are refused
        // even where the remainder would be 0, as with -16, while a negative PenWidth becomes 1.
        std::int32_t read;  // what reads back; INT32_MIN when the set is refused
    } cases[] = {
        {"BrushStyle", 9, 1},  {"FontStyle", 19, 3}, {"PenMode", 20, 4},       {"PenStyle", 14, 6},
        {"PenStyle", 15, INT32_MIN}, {"PenStyle", -1, INT32_MIN}, {"FontStyle", -1, INT32_MIN},
        {"BrushStyle", -2, INT32_MIN}, {"PenMode", -16, INT32_MIN}, {"PenWidth", -5, 1}, {"PenWidth", 7, 7},
        {"FontSize", 12, 12},  {"FontColor", -2147483643, -2147483643},
    };
    for (const Case& c : cases) {
        // All rows share one object, so the value to keep is whatever the row before left:
        // PenStyle 15 has to leave the 6 that 14 produced.
        std::int32_t before = img.getInt(c.name);
        std::string err = pixtest::failure([&] { img.put(c.name, {V(c.set)}); });
        if (c.read == INT32_MIN) {
            EXPECT_NE(err, "(no error)") << c.name << " = " << c.set;
            EXPECT_EQ(img.getInt(c.name), before) << c.name;
        } else {
            EXPECT_EQ(err, "(no error)") << c.name;
            EXPECT_EQ(img.getInt(c.name), c.read) << c.name << " = " << c.set;
        }
    }
    // Clear also makes the brush white.
    img.put("BrushColor", {V(0x123456)});
    // The style goes in after a colour other than white, so the white read below cannot be the
    // default.
    img.put("BrushStyle", {V(1)});
    EXPECT_EQ(img.getInt("BrushColor"), 16777215);
    // Font names: cut to 31 characters (never inside a character); empty leaves the font.
    img.put("FontName", {V("Tahoma")});
    // An empty name raises no error either; put would throw here and end the test.
    img.put("FontName", {V("")});
    EXPECT_EQ(text(img.get("FontName")), "Tahoma");
    // The first letter after the 30 is the 31st character but takes two bytes in UTF-8, so the
    // kept name is 32 bytes long. A cut at 31 bytes would split it.
    img.put("FontName", {V(std::string(30, 'a') + "żółw")});
    EXPECT_EQ(text(img.get("FontName")), std::string(30, 'a') + "ż");
}

TEST(ImageProperties, ResizeKeepsPictureAndPaintsNewAreaWithTheBrush) {
    Object img("Pixmora.Image");
    // Colours hold red in the low byte, so this is red and the later 0xFF0000 is blue.
    img.put("BrushColor", {V(0x0000FF)});
    img.put("Width", {V(100)});
    img.put("Height", {V(20)});
    img.put("Pixel", {V(99), V(5), V(0x00FF00)});
    // The brush counts at the moment of growing: columns 0 to 99 were filled in red and stay so,
    // and only columns 100 to 149 take the new blue.
    img.put("BrushColor", {V(0xFF0000)});
    img.put("Width", {V(150)});
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(0)}), 0x0000FF);
    EXPECT_EQ(img.getInt("Pixel", {V(99), V(5)}), 0x00FF00);
    EXPECT_EQ(img.getInt("Pixel", {V(100), V(5)}), 0xFF0000);
    EXPECT_EQ(img.getInt("Pixel", {V(149), V(19)}), 0xFF0000);
    // Column 150 is one past the last. Reading outside gives -1, which no RGB colour can equal.
    EXPECT_EQ(img.getInt("Pixel", {V(150), V(0)}), -1);
    // A width of 0 is allowed and leaves the height alone.
    img.put("Width", {V(0)});
    EXPECT_EQ(img.getInt("Width"), 0);
    EXPECT_EQ(img.getInt("Height"), 20);
}

TEST(ImageProperties, SizesThatMakeNoPictureFailAndChangeNothing) {
    Object img("Pixmora.Image");
    img.put("Width", {V(30)});
    img.put("Height", {V(30)});
    img.put("Pixel", {V(1), V(1), V(0x123456)});
    EXPECT_EQ(pixtest::failure([&] {
                  // Each side takes effect by itself. 100000 x 30 fits and succeeds, so the
                  // failure comes from the height, and the checks below look at the height and the
                  // pixel, not at the width.
                  img.put("Width", {V(100000)});
                  img.put("Height", {V(100000)});
              }),
              "Out of system resources");
    // Only the start of the message is compared: find returns 0 when the text begins with it.
    EXPECT_EQ(pixtest::failure([&] { img.put("Height", {V(-4)}); }).find("Invalid image size"), 0u);
    EXPECT_EQ(img.getInt("Height"), 30);
    EXPECT_EQ(img.getInt("Pixel", {V(1), V(1)}), 0x123456);
}

TEST(ImageProperties, PixelsAndPenPosition) {
    Object img("Pixmora.Image");
    img.put("Width", {V(10)});
    img.put("Height", {V(10)});
    EXPECT_EQ(img.getInt("Pixel", {V(-1), V(0)}), -1);
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(10)}), -1);
    img.put("Pixel", {V(-1), V(0), V(0)});  // outside: nothing, no error
    // A system colour index is resolved when the pixel is written, so an RGB value reads back,
    // unlike FontColor, which keeps the index.
    img.put("Pixel", {V(2), V(3), V(-2147483643)});  // the window colour: white
    EXPECT_EQ(img.getInt("Pixel", {V(2), V(3)}), 0xFFFFFF);
    img.put("Y", {V(7)});
    // 10 is already outside a raster 10 wide; the pen position is not held to the picture.
    img.put("X", {V(10)});
    EXPECT_EQ(img.getInt("X"), 10);
    EXPECT_EQ(img.getInt("Y"), 7);
    // Each Image has its own raster handle.
    Object other("Pixmora.Image");
    EXPECT_NE(img.getInt("__Bitmap"), 0);
    EXPECT_NE(img.getInt("__Bitmap"), other.getInt("__Bitmap"));
}

TEST(ImageProperties, PixelFormatsKeepPureColoursAndSize) {
    // Each channel is either 0 or 255, the values that coarser formats can still hold exactly; a
    // middle tone could come back rounded. There are eight colours, one for each column.
    const std::int32_t pure[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    for (int from = 0; from <= 7; ++from)
        for (int to = 0; to <= 7; ++to) {
            Object img("Pixmora.Image");
            img.put("Width", {V(8)});
            img.put("Height", {V(3)});
            img.put("PixelFormat", {V(from)});
            // Format 1 has one bit per pixel, so if either side uses it, only the first two
            // colours, black and white, are drawn in turn.
            const bool twoColours = from == 1 || to == 1;
            for (int x = 0; x < 8; ++x) img.put("Pixel", {V(x), V(1), V(pure[twoColours ? x % 2 : x])});
            img.put("PixelFormat", {V(to)});
            ASSERT_EQ(img.getInt("PixelFormat"), to) << from << " -> " << to;
            ASSERT_EQ(img.getInt("Width"), 8);
            ASSERT_EQ(img.getInt("Height"), 3);
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(img.getInt("Pixel", {V(x), V(1)}), pure[twoColours ? x % 2 : x])
                    << from << " -> " << to << " at " << x;
        }
}

TEST(ImageProperties, CustomFormatIsRefusedAndPictureKept) {
    Object img("Pixmora.Image");
    img.put("Width", {V(4)});
    img.put("Height", {V(4)});
    img.put("PixelFormat", {V(6)});
    img.put("Pixel", {V(0), V(0), V(0x336699)});
    // 17 leaves 8 when divided by 9, so it names the same refused format as 8 itself. The negative
    // value is refused too.
    for (int bad : {8, 17, -1}) {
        EXPECT_EQ(pixtest::failure([&] { img.put("PixelFormat", {V(bad)}); }), "Invalid pixel format") << bad;
        EXPECT_EQ(img.getInt("PixelFormat"), 6);
    }
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(0)}), 0x336699);
    img.put("PixelFormat", {V(10)});  // 10 modulo 9
    EXPECT_EQ(img.getInt("PixelFormat"), 1);
}

TEST(ImageProperties, MonochromeUsesBrushAndFontColours) {
    Object img("Pixmora.Image");
    img.put("Width", {V(3)});
    img.put("Height", {V(1)});
    img.put("Pixel", {V(0), V(0), V(0x00FF00)});
    img.put("Pixel", {V(1), V(0), V(0xFFFFFF)});
    img.put("Pixel", {V(2), V(0), V(0x000000)});
    // The brush colour decides which pixels turn white, so it is set before the switch. The white
    // pixel at column 1 does not match it and becomes black.
    img.put("BrushColor", {V(0x00FF00)});
    img.put("Monochrome", {V(true)});
    EXPECT_EQ(img.getInt("PixelFormat"), 0);  // a one-bit device bitmap
    EXPECT_EQ(img.get("Monochrome").get()->boolVal, VARIANT_TRUE);
    // Brush colour became white, every other colour black.
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(0)}), 0xFFFFFF);
    EXPECT_EQ(img.getInt("Pixel", {V(1), V(0)}), 0x000000);
    EXPECT_EQ(img.getInt("Pixel", {V(2), V(0)}), 0x000000);
    // Going back, white takes the brush colour and black the font colour as they are now. The
    // original green is lost: column 0 reads 0xFF0000.
    img.put("FontColor", {V(0x0000FF)});
    img.put("BrushColor", {V(0xFF0000)});
    img.put("Monochrome", {V(false)});
    EXPECT_EQ(img.getInt("Pixel", {V(0), V(0)}), 0xFF0000);
    EXPECT_EQ(img.getInt("Pixel", {V(1), V(0)}), 0x0000FF);
}
