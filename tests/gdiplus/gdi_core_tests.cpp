// The GDI object's image: made, cleared, measured, handed over and drawn onto
// Image objects and other GDI objects, through IDispatch as a script calls it.
#include <gtest/gtest.h>

#include "GdiFixture.h"

using namespace gditest;
using pixtest::failure;

namespace {

// Without arguments the size is 100 by 100. The handle is kept as a number, so the second Create
// must give a different one as well as a new size.
TEST(GdiImage, CreateMakesTheSizeAskedAndReplacesTheImageBefore) {
    Object gdi("Pixmora.GDI");
    gdi.call("Create");
    EXPECT_EQ(gdi.getInt("Width"), 100);
    EXPECT_EQ(gdi.getInt("Height"), 100);
    const std::int32_t first = gdi.getInt("__GPBitmap");
    EXPECT_NE(first, 0);
    gdi.call("Create", {V(30), V(20)});
    EXPECT_EQ(gdi.getInt("Width"), 30);
    EXPECT_EQ(gdi.getInt("Height"), 20);
    EXPECT_NE(gdi.getInt("__GPBitmap"), first);
}

TEST(GdiImage, RefusedSizesGiveTheEmptyImageWithoutError) {
    // One zero side, one negative side, both negative, and positive sides whose product,
    // 4000000000000 pixels, does not fit in 32 bits.
    for (auto [w, h] : {std::pair{0, 10}, {10, -3}, {-1, -1}, {2000000, 2000000}}) {
        Object gdi("Pixmora.GDI");
        gdi.call("Create", {V(w), V(h)});
        // An empty image answers 0 here, unlike an object that never had an image, whose Width
        // fails with "No image".
        EXPECT_EQ(gdi.getInt("Width"), 0) << w << "x" << h;
        EXPECT_EQ(gdi.getInt("Height"), 0) << w << "x" << h;
        Object img("Pixmora.Image");
        paint(img, 4, 4, 0);
        // 2 is the GDI+ status InvalidParameter; it comes back as the result of Draw and not as an
        // error.
        EXPECT_EQ(gdi.getInt("Draw", {V(img.get())}), 2);
    }
}

TEST(GdiImage, WithoutAnImageMembersFailOrDoNothing) {
    Object gdi("Pixmora.GDI");
    Object img("Pixmora.Image");
    paint(img, 8, 8, rgb(1, 2, 3));
    EXPECT_EQ(gdi.getInt("__GPBitmap"), 0);
    EXPECT_EQ(failure([&] { gdi.get("Width"); }), "No image");
    EXPECT_EQ(failure([&] { gdi.get("Height"); }), "No image");
    EXPECT_EQ(failure([&] { gdi.call("SaveToFile", {V("/tmp/never-written.png"), V("image/png")}); }), "No image");
    // The two forms of Draw differ without an image: this one, with no rectangle, raises an error,
    // while the next, with a full rectangle, returns status 2.
    EXPECT_EQ(failure([&] { gdi.call("Draw", {V(img.get())}); }), "No image");
    EXPECT_EQ(gdi.getInt("Draw", {V(img.get()), V(0), V(0), V(5), V(5)}), 2);
    gdi.call("Clear", {V(255)});  // nothing to clear
    // The canvas still has its own colour, so neither refused Draw touched it.
    EXPECT_EQ(pixel(img, 0, 0), rgb(1, 2, 3));
}

TEST(GdiImage, ClearPaintsWhiteByDefaultElseTheColourGiven) {
    Object gdi("Pixmora.GDI");
    Object img("Pixmora.Image");
    gdi.call("Create", {V(6), V(4)});
    struct Case {
        std::optional<std::int32_t> color;
        std::int32_t seen;
    };
    // Colours hold red in the low byte, so 255 is pure red and not blue.
    for (const Case& c : {Case{std::nullopt, 0xFFFFFF}, Case{255, rgb(255, 0, 0)}, Case{rgb(10, 200, 30), rgb(10, 200, 30)}}) {
        if (c.color)
            gdi.call("Clear", {V(*c.color)});
        else
            gdi.call("Clear");
        // Repainting in black before each case keeps the colour drawn in the case before from
        // passing for this one. The canvas is larger than the 6 by 4 image, so (5,3) is the last
        // pixel covered.
        paint(img, 8, 8, 0);
        EXPECT_EQ(gdi.getInt("Draw", {V(img.get())}), 0);
        EXPECT_EQ(pixel(img, 0, 0), c.seen);
        EXPECT_EQ(pixel(img, 5, 3), c.seen);
        EXPECT_EQ(pixel(img, 6, 3), 0);  // outside the image drawn
        EXPECT_EQ(pixel(img, 5, 4), 0);
    }
}

TEST(GdiImage, CreatedImageIsBlack) {
    Object gdi("Pixmora.GDI");
    Object img("Pixmora.Image");
    gdi.call("Create", {V(3), V(3)});
    // The canvas is white so that black at (2,2) can only come from the image drawn.
    paint(img, 4, 4, 0xFFFFFF);
    gdi.call("Draw", {V(img.get())});
    EXPECT_EQ(pixel(img, 2, 2), 0);
    EXPECT_EQ(pixel(img, 3, 3), 0xFFFFFF);
}

TEST(GdiDraw, AtAPlaceInItsOwnSizeOrScaledIntoARectangle) {
    Object gdi("Pixmora.GDI");
    Object img("Pixmora.Image");
    gdi.call("Create", {V(20), V(20)});
    gdi.call("Clear", {V(255)});
    paint(img, 80, 80, 0xFFFFFF);
    EXPECT_EQ(gdi.getInt("Draw", {V(img.get()), V(5), V(7)}), 0);
    EXPECT_EQ(pixel(img, 5, 7), 255);
    // The far corner of a 20 by 20 image placed at (5,7): 5 + 19 = 24 and 7 + 19 = 26.
    EXPECT_EQ(pixel(img, 24, 26), 255);
    EXPECT_EQ(pixel(img, 25, 26), 0xFFFFFF);
    EXPECT_EQ(pixel(img, 4, 7), 0xFFFFFF);

    Object scaled("Pixmora.Image");
    paint(scaled, 80, 80, 0xFFFFFF);
    // The last two numbers are a width and a height, not a far corner: the square covers 10 to 59.
    // Read as a corner they would end it at 49, and (59,59) below would stay white.
    EXPECT_EQ(gdi.getInt("Draw", {V(scaled.get()), V(10), V(10), V(50), V(50)}), 0);
    for (auto [x, y] : {std::pair{10, 10}, {59, 59}, {35, 12}})
        EXPECT_EQ(pixel(scaled, x, y), 255) << x << "," << y;
    for (auto [x, y] : {std::pair{9, 10}, {60, 60}, {10, 60}, {70, 20}})
        EXPECT_EQ(pixel(scaled, x, y), 0xFFFFFF) << x << "," << y;
}

TEST(GdiDraw, ScaledDrawingKeepsTheHalvesOfAPicture) {
    // Left half red, right half blue, doubled: the colours change at x = 20.
    Object src("Pixmora.Image");
    paint(src, 20, 10, rgb(255, 0, 0));
    src.put("BrushColor", {V(rgb(0, 0, 255))});
    // The pen is set along with the brush so that an outline cannot put another colour at the edge
    // of the blue half.
    src.put("PenColor", {V(rgb(0, 0, 255))});
    src.call("Rectangle", {V(10), V(0), V(20), V(10)});
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromImage", {V(src.get())});
    Object img("Pixmora.Image");
    paint(img, 40, 20, 0);
    EXPECT_EQ(gdi.getInt("Draw", {V(img.get()), V(0), V(0), V(40), V(20)}), 0);
    EXPECT_EQ(pixel(img, 0, 0), rgb(255, 0, 0));
    // The samples at 17 and 22 keep clear of the seam at x = 20, where scaling may blend the two
    // colours.
    EXPECT_EQ(pixel(img, 17, 10), rgb(255, 0, 0));
    EXPECT_EQ(pixel(img, 22, 10), rgb(0, 0, 255));
    EXPECT_EQ(pixel(img, 39, 19), rgb(0, 0, 255));
}

TEST(GdiFromImage, CopiesTheRasterAndLeavesTheImageAlone) {
    Object src("Pixmora.Image");
    paint(src, 7, 5, rgb(0, 128, 0));
    // A single odd pixel in the last corner, with three different samples, shows up a copy that is
    // mirrored, shifted or has red and blue exchanged.
    src.put("Pixel", {V(6), V(4), V(rgb(9, 8, 7))});
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromImage", {V(src.get())});
    EXPECT_EQ(gdi.getInt("Width"), 7);
    EXPECT_EQ(gdi.getInt("Height"), 5);
    src.put("Pixel", {V(0), V(0), V(rgb(1, 1, 1))});  // later changes are not seen
    Object img("Pixmora.Image");
    paint(img, 7, 5, 0);
    gdi.call("Draw", {V(img.get())});
    EXPECT_EQ(pixel(img, 0, 0), rgb(0, 128, 0));
    EXPECT_EQ(pixel(img, 6, 4), rgb(9, 8, 7));
    EXPECT_EQ(src.getInt("Width"), 7);
}

TEST(GdiFromImage, ANonImageArgumentFails) {
    Object gdi("Pixmora.GDI");
    Object other("Pixmora.GDI");
    // Any error will do here; its text is not fixed by this test.
    EXPECT_NE(failure([&] { gdi.call("CreateFromImage", {V(other.get())}); }), "(no error)");
}

TEST(GdiDrawGDI, DrawsAnotherObjectsImageIntoThisOne) {
    Object a("Pixmora.GDI"), b("Pixmora.GDI");
    a.call("Create", {V(30), V(30)});
    a.call("Clear");
    b.call("Create", {V(10), V(10)});
    b.call("Clear", {V(rgb(0, 0, 255))});
    // Drawn in its own size, b covers 5 to 14 both ways. The next call squeezes it into 5 by 5 at
    // (20,0), covering x 20 to 24 and y 0 to 4. The pixels checked below are the last inside and
    // the first outside.
    EXPECT_EQ(a.getInt("DrawGDI", {V(b.get()), V(5), V(5)}), 0);
    EXPECT_EQ(a.getInt("DrawGDI", {V(b.get()), V(20), V(0), V(5), V(5)}), 0);
    Object img("Pixmora.Image");
    paint(img, 30, 30, 0);
    a.call("Draw", {V(img.get())});
    EXPECT_EQ(pixel(img, 5, 5), rgb(0, 0, 255));
    EXPECT_EQ(pixel(img, 14, 14), rgb(0, 0, 255));
    EXPECT_EQ(pixel(img, 15, 15), 0xFFFFFF);
    EXPECT_EQ(pixel(img, 24, 4), rgb(0, 0, 255));
    EXPECT_EQ(pixel(img, 25, 4), 0xFFFFFF);
    EXPECT_EQ(b.getInt("Width"), 10);  // the source is unchanged
}

TEST(GdiDrawGDI, MissingImagesFailOrReportInvalidParameter) {
    Object a("Pixmora.GDI"), none("Pixmora.GDI"), b("Pixmora.GDI");
    b.call("Create", {V(4), V(4)});
    a.call("Create", {V(4), V(4)});
    // A source without an image behaves as in Draw: an error when no size is given, status 2 when
    // one is.
    EXPECT_EQ(failure([&] { a.call("DrawGDI", {V(none.get())}); }), "No image");
    EXPECT_EQ(a.getInt("DrawGDI", {V(none.get()), V(0), V(0), V(2), V(2)}), 2);
    // A missing target gives a status even in the short form, where a missing source raises an
    // error.
    EXPECT_EQ(none.getInt("DrawGDI", {V(b.get())}), 2);  // nothing to draw into
    EXPECT_EQ(a.getInt("DrawGDI", {V(a.get())}), 0);  // into itself
    // Nor into the empty image a refused size or a missing file leaves.
    Object empty("Pixmora.GDI");
    for (auto [w, h] : {std::pair{0, 0}, {-3, 5}}) {
        // The source b is valid throughout, so the status 2 can only be due to the target.
        empty.call("Create", {V(w), V(h)});
        EXPECT_EQ(empty.getInt("DrawGDI", {V(b.get())}), 2);
        EXPECT_EQ(empty.getInt("DrawGDI", {V(b.get()), V(0), V(0), V(2), V(2)}), 2);
    }
    // A file that does not exist raises no error at this call; it shows only in the status of the
    // drawing that follows.
    empty.call("CreateFromFile", {V("/no/such/picture.png")});
    EXPECT_EQ(empty.getInt("DrawGDI", {V(b.get())}), 2);
}

TEST(GdiHandle, PutTakesACopyOfTheImageAHandleDenotes) {
    Object a("Pixmora.GDI"), b("Pixmora.GDI");
    a.call("Create", {V(12), V(9)});
    // The handle travels between the objects as a plain integer, as a script would pass it.
    b.put("__GPBitmap", {V(a.getInt("__GPBitmap"))});
    EXPECT_EQ(b.getInt("Width"), 12);
    EXPECT_EQ(b.getInt("Height"), 9);
    a.call("Create", {V(1), V(1)});  // releasing a's image leaves b's
    EXPECT_EQ(b.getInt("Width"), 12);
    // A number that is no image's handle must be refused before b gives up the image it holds,
    // which is why its width is read again afterwards.
    EXPECT_EQ(failure([&] { b.put("__GPBitmap", {V(12345)}); }), "Invalid image handle");
    EXPECT_EQ(b.getInt("Width"), 12);
}

}  // namespace
