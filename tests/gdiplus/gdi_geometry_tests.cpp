// The GDI object's geometry: Resize, GetThumbnailImage, ResizeGS, Crop and
// RotateFlip, their CreateNew forms, their bad sizes, and what a peer reads
// of the pictures they make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "GdiFixture.h"
#include "TestSupport.h"

using namespace gditest;
using pixtest::commandOutput;
using pixtest::failure;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Create has to come first, since Clear paints the image the object holds. Each call replaces
// whatever picture the object had, so tests call this again between steps to start from a known
// size and colour.
void solid(Object& gdi, int w, int h, std::int32_t color) {
    gdi.call("Create", {V(w), V(h)});
    gdi.call("Clear", {V(color)});
}

std::pair<int, int> sizeOf(Object& gdi) { return {gdi.getInt("Width"), gdi.getInt("Height")}; }

// Wraps the object that a CreateNew call returned, so the tests can measure it like the one it
// came from. The VARIANT holds one reference; AddRef gives the wrapper a reference of its own, so
// it can outlive the result.
Object adopt(const V& result) {
    const VARIANT& v = *result.get();
    EXPECT_EQ(v.vt, VT_DISPATCH);
    v.pdispVal->AddRef();
    return Object(v.pdispVal);
}

// The shell prints a path only when the command exists, so empty output means it is missing. This
// one probe also stands for convert, which the same tests run.
bool haveIdentify() { return !commandOutput("command -v identify").empty(); }

TEST(GdiResize, ExactSizeOrKeptAspectAndTheNewObjectForm) {
    Object gdi("Pixmora.GDI");
    solid(gdi, 400, 400, rgb(0, 128, 255));
    EXPECT_EQ(gdi.call("Resize", {V(200), V(100)}).get()->pdispVal, nullptr);  // no object returned
    EXPECT_EQ(sizeOf(gdi), (std::pair{200, 100}));
    // The last pixel of the 200 x 100 result is read because a filter that mixed in anything from
    // beyond the border would show there first.
    EXPECT_EQ(read(gdi).at(199, 99), bgrOf(rgb(0, 128, 255)));  // a plain colour stays exactly itself

    solid(gdi, 400, 300, 0);
    // 300 * 200 / 400 gives 150 rows. The next case is 1000 * 1 / 3 = 333.3, which becomes 333.
    gdi.call("Resize", {V(200)});  // the declared -1: the aspect ratio kept
    EXPECT_EQ(sizeOf(gdi), (std::pair{200, 150}));
    solid(gdi, 3, 1000, 0);
    gdi.call("Resize", {V(1)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{1, 333}));
    // The height is w * 2 / 4. Width 5 tells halves to even (2) from halves upwards (3); widths 3
    // and 7 tell rounding (2 and 4) from truncation (1 and 3).
    for (auto [w, expected] : {std::pair{5, 2}, {3, 2}, {7, 4}}) {  // 2.5, 1.5 and 3.5: halves to even
        solid(gdi, 4, 2, 0);
        gdi.call("Resize", {V(w)});
        EXPECT_EQ(sizeOf(gdi), (std::pair{w, expected})) << w;
    }
    // 3 * 10 / 1000 is 0.03, which would round to no rows at all and leave an empty image.
    solid(gdi, 1000, 3, 0);
    gdi.call("Resize", {V(10)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{10, 1}));  // never below one row

    solid(gdi, 400, 400, 0);
    // The fourth argument asks for a new object. The source must keep its 400 x 400, both after
    // this call and after the new object is itself resized.
    Object made = adopt(gdi.call("Resize", {V(200), V(100), V(true), V(true)}));
    EXPECT_EQ(sizeOf(made), (std::pair{200, 100}));
    EXPECT_EQ(sizeOf(gdi), (std::pair{400, 400}));
    made.call("Resize", {V(20), V(10)});  // the two are apart
    EXPECT_EQ(sizeOf(gdi), (std::pair{400, 400}));
}

TEST(GdiResize, EveryModeScalesAndFiltersThatReduceDoNotAlias) {
    // One-pixel stripes, black and white: reduced ten times every smooth
    // mode shows their mean grey, not a pattern of its own (the edge columns
    // weigh the stripes the picture has there).
    Object src("Pixmora.Image");
    paint(src, 400, 300, 0);
    src.put("BrushColor", {V(0xFFFFFF)});
    // FillRect leaves out its right edge, so each call whitens one even column and the odd ones
    // stay black. Ten source columns then hold five of each, a mean of 127.5.
    for (int x = 0; x < 400; x += 2) src.call("FillRect", {V(x), V(0), V(x + 1), V(300)});
    Object gdi("Pixmora.GDI");
    // Mode 5 is left out because it picks single pixels and gets its own check below. 99 lies
    // outside the run of modes and must still give a smooth result.
    for (int mode : {0, 1, 2, 3, 4, 6, 7, 99}) {
        // Resize replaces the object's picture with the 40 x 30 one, so the stripes are loaded
        // again for every mode.
        gdi.call("CreateFromImage", {V(src.get())});
        gdi.call("Resize", {V(40), V(30), V(true), V(false), V(mode)});
        ASSERT_EQ(sizeOf(gdi), (std::pair{40, 30})) << mode;
        const Picture p = read(gdi);
        for (int x = 1; x < 39; ++x) EXPECT_NEAR(p.at(x, 15).g, 127.5, 3) << "mode " << mode << " x " << x;
    }
    gdi.call("CreateFromImage", {V(src.get())});
    gdi.call("Resize", {V(40), V(30), V(true), V(false), V(5)});  // nearest: one stripe or the other
    const Picture p = read(gdi);
    for (int x = 0; x < 40; ++x) EXPECT_TRUE(p.at(x, 15).g == 0 || p.at(x, 15).g == 255) << x;
}

// A red pixel beside a blue one (Bgr lists blue first) grows to 20 columns, with the join at 10.
// The corners must keep the exact source colours, so nothing from outside may be blended in.
// Columns 7 and 12 have their centres 2.5 on either side of the join; they may be mixed, but each
// must lean to its own side.
TEST(GdiResize, EnlargingKeepsTheHalvesOfAPicture) {
    Picture halves{2, 1, {{0, 0, 255}, {255, 0, 0}}};
    Object gdi("Pixmora.GDI");
    for (int mode : {3, 4, 5, 7}) {
        load(gdi, halves);
        gdi.call("Resize", {V(20), V(4), V(true), V(false), V(mode)});
        const Picture p = read(gdi);
        EXPECT_EQ(p.at(0, 0), (Bgr{0, 0, 255})) << mode;
        EXPECT_EQ(p.at(19, 3), (Bgr{255, 0, 0})) << mode;
        EXPECT_GT(p.at(7, 2).r, p.at(7, 2).b) << mode;
        EXPECT_LT(p.at(12, 2).r, p.at(12, 2).b) << mode;
    }
}

TEST(GdiThumbnail, HeightFromTheAspectTruncatedAndTheNewObjectForm) {
    Object gdi("Pixmora.GDI");
    // The height is h * 160 / 640. For 479 that is 119.75 and must give 119, where the rounding of
    // Resize would give 120; 481 gives 120.25 and so 120.
    for (auto [h, expected] : {std::pair{480, 120}, {481, 120}, {479, 119}}) {
        solid(gdi, 640, h, rgb(10, 20, 30));
        gdi.call("GetThumbnailImage", {V(160)});
        EXPECT_EQ(sizeOf(gdi), (std::pair{160, expected})) << h;
        EXPECT_EQ(read(gdi).at(80, 60), bgrOf(rgb(10, 20, 30)));
    }
    solid(gdi, 640, 480, 0);
    // With both sizes given the aspect ratio plays no part.
    gdi.call("GetThumbnailImage", {V(30), V(70)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{30, 70}));

    solid(gdi, 640, 480, rgb(200, 0, 0));
    // A height of 0 means the same as leaving it out: 480 * 64 / 640 = 48. A width of 0 is another
    // matter and gives the empty image, as the bad sizes below show.
    Object made = adopt(gdi.call("GetThumbnailImage", {V(64), V(0), V(true)}));
    EXPECT_EQ(sizeOf(made), (std::pair{64, 48}));
    EXPECT_EQ(read(made).at(5, 5), bgrOf(rgb(200, 0, 0)));
    EXPECT_EQ(sizeOf(gdi), (std::pair{640, 480}));
}

TEST(GdiResizeGS, LetterboxedIntoTheBoxAsWorkedOut) {
    Object gdi("Pixmora.GDI");
    solid(gdi, 800, 600, rgb(255, 0, 0));
    // Without arguments the box is 335 x 198. The picture keeps its aspect ratio at full height,
    // 198 * 800 / 600 = 264 wide, and is centred at (335 - 264) / 2 = 35.5.
    gdi.call("ResizeGS");
    EXPECT_EQ(sizeOf(gdi), (std::pair{335, 198}));
    Picture p = read(gdi);
    // Drawn 264 x 198 at X = 36 (35.5 to even), white bands left and right.
    EXPECT_EQ(p.at(35, 100), (Bgr{255, 255, 255}));
    EXPECT_EQ(p.at(36, 100), (Bgr{0, 0, 255}));
    // The last red column is 36 + 264 - 1 = 299. The right band starts at 300 and is 35 columns
    // wide, one less than the left.
    EXPECT_EQ(p.at(299, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(p.at(300, 197), (Bgr{255, 255, 255}));

    // 335 * 600 / 1000 = 201 rows would be the true height. The picture is stretched to the box
    // instead, so opposite corners are red and no band is left.
    solid(gdi, 1000, 600, rgb(255, 0, 0));  // 201 is within 5 per cent of 198: the box is filled
    gdi.call("ResizeGS");
    p = read(gdi);
    EXPECT_EQ(p.at(0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(p.at(334, 197), (Bgr{0, 0, 255}));

    solid(gdi, 800, 200, rgb(0, 255, 0));  // wide: bands above and below, read as RRGGBB
    // 255 is 0x0000FF, blue when read as RRGGBB. Taken as a COLORREF, with red in the low byte,
    // the bands would come out red. The picture covers rows 57 to 57 + 84 - 1 = 140.
    gdi.call("ResizeGS", {V(335), V(198), V(""), V(false), V(255)});
    p = read(gdi);
    // g = 83.75, drawn 84 high at Y = Round(57) = 57.
    EXPECT_EQ(p.at(100, 56), (Bgr{255, 0, 0}));
    EXPECT_EQ(p.at(100, 57), (Bgr{0, 255, 0}));
    EXPECT_EQ(p.at(100, 140), (Bgr{0, 255, 0}));
    EXPECT_EQ(p.at(100, 141), (Bgr{255, 0, 0}));

    solid(gdi, 800, 600, 0);
    Object made = adopt(gdi.call("ResizeGS", {V(100), V(50), V(""), V(true)}));
    EXPECT_EQ(sizeOf(made), (std::pair{100, 50}));
    EXPECT_EQ(sizeOf(gdi), (std::pair{800, 600}));
}

TEST(GdiResizeGS, PeerReadsTheSizeAndResolution) {
    if (!haveIdentify()) GTEST_SKIP() << "identify is not installed";
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    solid(gdi, 800, 600, rgb(255, 0, 0));
    gdi.call("ResizeGS");
    gdi.call("SaveToFile", {V(dir / "box.png"), V("image/png")});
    EXPECT_EQ(commandOutput("identify -format '%w %h' '" + (dir / "box.png") + "'"), "335 198");
    // The same left edge as in the test above, white at 35 and red at 36, but decoded by
    // ImageMagick, so an error shared by the object's own writing and reading would show.
    EXPECT_EQ(commandOutput("convert '" + (dir / "box.png") + "' -format '%[pixel:p{35,100}] %[pixel:p{36,100}]' info:"),
              "srgb(255,255,255) srgb(255,0,0)");
    // Nothing here sets a resolution, so the 200 dots per inch can only come from ResizeGS.
    gdi.call("SaveJpgToFile", {V(dir / "box.jpg")});
    EXPECT_EQ(commandOutput("identify -format '%w %h %x %y %U' '" + (dir / "box.jpg") + "'"), "335 198 200 200 PixelsPerInch");
}

// The resolution a file states, in dots per inch, as ImageMagick reads it.
std::string dpiOf(const std::string& file) {
    // PNG and BMP store whole pixels per metre, so 300 dpi is kept as 11811 and reads back as
    // 299.9994. The rounding makes such a file compare equal to one that stores inches.
    return commandOutput("convert '" + file +
                         "' -units PixelsPerInch -format '%[fx:round(resolution.x)] %[fx:round(resolution.y)]' info:");
}

TEST(GdiResolution, AFilesResolutionIsKeptByResizeAndCrop) {
    if (!haveIdentify()) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    // Without their property items, which would carry a resolution of their own.
    for (const char* ext : {"png", "tif", "bmp", "jpg"}) {
        const std::string source = dir / (std::string("source.") + ext);
        // The two densities differ so that swapped axes, or one value used for both, would fail.
        commandOutput("convert -size 40x30 xc:red -units PixelsPerInch -density 300x150 '" + source + "'");
        // Checks the source itself first: if the file does not state 300 x 150, nothing that
        // follows would tell anything about the object.
        ASSERT_EQ(dpiOf(source), "300 150") << ext;
        gdi.call("CreateFromFile", {V(source)});
        gdi.call("Resize", {V(20), V(15), V(false)});
        gdi.call("SaveJpgToFile", {V(dir / "resized.jpg")});
        EXPECT_EQ(dpiOf(dir / "resized.jpg"), "300 150") << ext;
        // The file is loaded again because Resize has replaced the picture; Crop must be tried on
        // one that still has the file's own resolution.
        gdi.call("CreateFromFile", {V(source)});
        gdi.call("Crop", {V(5), V(5)});
        gdi.call("SaveJpgToFile", {V(dir / "cropped.jpg")});
        EXPECT_EQ(dpiOf(dir / "cropped.jpg"), "300 150") << ext;
    }
    // A camera's picture states it in its EXIF items alone.
    const fs::path camera = pixtest::corpusDir("jpeg-exif") / "DSCN0010.jpg";
    // The corpus picture is optional. Without it the test ends here, with the four made formats
    // already checked.
    if (!fs::exists(camera)) return;
    gdi.call("CreateFromFile", {V(camera.string())});
    // The property items are dropped here too, so the 300 dpi must have been taken from the EXIF
    // data into the image itself when it was loaded.
    gdi.call("Resize", {V(64), V(48), V(false)});
    gdi.call("SaveJpgToFile", {V(dir / "camera.jpg")});
    EXPECT_EQ(dpiOf(dir / "camera.jpg"), "300 300");
}

TEST(GdiResolution, EveryFormatWithAPlaceForItRecordsIt) {
    if (!haveIdentify()) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    solid(gdi, 80, 60, rgb(255, 0, 0));
    gdi.call("ResizeGS");  // 200 dpi
    for (auto [mime, ext] : {std::pair{"image/png", "png"}, {"image/tiff", "tif"}, {"image/bmp", "bmp"}, {"image/jpeg", "jpg"}}) {
        const std::string file = dir / (std::string("box.") + ext);
        gdi.call("SaveToFile", {V(file), V(mime)});
        EXPECT_EQ(dpiOf(file), "200 200") << mime;
        Object back("Pixmora.GDI");  // and read back as it was written
        back.call("CreateFromFile", {V(file)});
        // Dropping the property items leaves the image's own resolution as the only source for
        // back.jpg, so this checks what CreateFromFile took from each format.
        back.call("Resize", {V(10), V(10), V(false)});
        back.call("SaveJpgToFile", {V(dir / "back.jpg")});
        EXPECT_EQ(dpiOf(dir / "back.jpg"), "200 200") << mime;
    }
}

TEST(GdiCrop, ARectangleOfTheImageAndWhatLiesOutsideIt) {
    const Picture source = randomPicture(100, 80, 7);
    Object gdi("Pixmora.GDI");
    load(gdi, source);
    // Without a width and height the rectangle runs to the far corner, 90 x 70 here, and result
    // pixel (x, y) is source pixel (x + 10, y + 10).
    gdi.call("Crop", {V(10), V(10)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{90, 70}));
    Picture p = read(gdi);
    for (auto [x, y] : {std::pair{0, 0}, {89, 69}, {45, 3}}) EXPECT_EQ(p.at(x, y), source.at(x + 10, y + 10)) << x << "," << y;

    load(gdi, source);
    // The rectangle covers source columns 90 to 109 and rows -5 to 4. Source row 0 therefore lands
    // in row 5, and only result columns 0 to 9 have a source pixel; column 10 would be source
    // column 100.
    gdi.call("Crop", {V(90), V(-5), V(20), V(10)});  // partly outside: black there
    EXPECT_EQ(sizeOf(gdi), (std::pair{20, 10}));
    p = read(gdi);
    EXPECT_EQ(p.at(0, 5), source.at(90, 0));
    EXPECT_EQ(p.at(9, 9), source.at(99, 4));
    EXPECT_EQ(p.at(0, 4), (Bgr{0, 0, 0}));
    EXPECT_EQ(p.at(10, 5), (Bgr{0, 0, 0}));
}

// A 3 x 2 picture shows a quarter turn by its size alone, and random pixels tell the mirrors
// apart.
TEST(GdiRotateFlip, QuarterTurnsAndMirrors) {
    const Picture source = randomPicture(3, 2, 8);
    Object gdi("Pixmora.GDI");
    struct Turn {
        int type;
        int w, h;
        // where source pixel (x, y) lands
        std::pair<int, int> (*to)(int x, int y);
    };
    // Type 1 sends (0, 0) to (1, 0), the top right corner: a clockwise quarter turn. Types 4 to 7
    // are types 0 to 3 mirrored left to right afterwards, so type 5 turns (1 - y, x) into (y, x).
    // Numbers outside 0 to 7 leave the picture as it is.
    const Turn turns[] = {
        {0, 3, 2, [](int x, int y) { return std::pair{x, y}; }},
        {1, 2, 3, [](int x, int y) { return std::pair{1 - y, x}; }},
        {2, 3, 2, [](int x, int y) { return std::pair{2 - x, 1 - y}; }},
        {3, 2, 3, [](int x, int y) { return std::pair{y, 2 - x}; }},
        {4, 3, 2, [](int x, int y) { return std::pair{2 - x, y}; }},
        {5, 2, 3, [](int x, int y) { return std::pair{y, x}; }},
        {6, 3, 2, [](int x, int y) { return std::pair{x, 1 - y}; }},
        {7, 2, 3, [](int x, int y) { return std::pair{1 - y, 2 - x}; }},
        {9, 3, 2, [](int x, int y) { return std::pair{x, y}; }},
        {-1, 3, 2, [](int x, int y) { return std::pair{x, y}; }},
    };
    for (const Turn& t : turns) {
        load(gdi, source);
        gdi.call("RotateFlip", {V(t.type)});
        // The size has to be right before any pixel is compared, since the mapped coordinates
        // assume it.
        ASSERT_EQ(sizeOf(gdi), (std::pair{t.w, t.h})) << t.type;
        const Picture p = read(gdi);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const auto [tx, ty] = t.to(x, y);
                EXPECT_EQ(p.at(tx, ty), source.at(x, y)) << "type " << t.type << " from " << x << "," << y;
            }
    }
}

TEST(GdiGeometry, BadSizesGiveTheEmptyImageOrFailBeforeAnythingChanges) {
    Object gdi("Pixmora.GDI");
    using Call = std::function<void()>;
    // These calls succeed and leave a 0 x 0 image, without an error. Crop(50, 0) belongs here
    // because the rest of a 40 pixel wide image from column 50 is -10 wide.
    const std::pair<const char*, Call> empties[] = {
        {"Resize(0, 10)", [&] { gdi.call("Resize", {V(0), V(10)}); }},
        {"Resize(-5, -5)", [&] { gdi.call("Resize", {V(-5), V(-5)}); }},
        {"Resize(-5)", [&] { gdi.call("Resize", {V(-5)}); }},
        {"GetThumbnailImage(0)", [&] { gdi.call("GetThumbnailImage", {V(0)}); }},
        {"GetThumbnailImage(-3, 4)", [&] { gdi.call("GetThumbnailImage", {V(-3), V(4)}); }},
        {"ResizeGS(0, 0)", [&] { gdi.call("ResizeGS", {V(0), V(0)}); }},
        {"Crop(0, 0, 0, 5)", [&] { gdi.call("Crop", {V(0), V(0), V(0), V(5)}); }},
        {"Crop(50, 0)", [&] { gdi.call("Crop", {V(50), V(0)}); }},
    };
    for (const auto& [what, call] : empties) {
        solid(gdi, 40, 30, 0);
        call();
        EXPECT_EQ(sizeOf(gdi), (std::pair{0, 0})) << what;
    }
    // These must fail while the old image is still in place, so the size is checked after the
    // error. With the aspect kept, a width of 2000000000 asks for 1500000000 rows, and the product
    // 30 * 2000000000 on the way no longer fits 32 bits.
    const std::pair<const char*, Call> tooLarge[] = {
        {"Resize", [&] { gdi.call("Resize", {V(2000000), V(2000000)}); }},
        {"Resize kept aspect", [&] { gdi.call("Resize", {V(2000000000)}); }},
        {"Resize new", [&] { gdi.call("Resize", {V(100000), V(100000), V(true), V(true)}); }},
        {"GetThumbnailImage", [&] { gdi.call("GetThumbnailImage", {V(2000000000)}); }},
        {"ResizeGS", [&] { gdi.call("ResizeGS", {V(1 << 20), V(1 << 20)}); }},
        {"Crop", [&] { gdi.call("Crop", {V(0), V(0), V(1 << 20), V(1 << 20)}); }},
    };
    for (const auto& [what, call] : tooLarge) {
        solid(gdi, 40, 30, 0);
        EXPECT_EQ(failure(call), "Out of system resources") << what;
        EXPECT_EQ(sizeOf(gdi), (std::pair{40, 30})) << what;
    }
    // A 0 x 0 image counts as an image, so the failure comes from working out the aspect ratio
    // with a width of zero. The two members word it differently, and callers may see either text.
    gdi.call("Create", {V(0), V(0)});
    EXPECT_EQ(failure([&] { gdi.call("GetThumbnailImage", {V(160)}); }), "Division by zero");
    EXPECT_EQ(failure([&] { gdi.call("ResizeGS"); }), "Floating point division by zero");
    gdi.call("RotateFlip", {V(1)});  // nothing to turn
    EXPECT_EQ(sizeOf(gdi), (std::pair{0, 0}));
}

// An object on which nothing was created yet differs from one holding a 0 x 0 image: every call
// here reports the missing image, RotateFlip included, which accepts the empty one.
TEST(GdiGeometry, WithoutAnImageEveryMemberFails) {
    Object gdi("Pixmora.GDI");
    for (const char* member : {"Resize", "GetThumbnailImage"})
        EXPECT_EQ(failure([&] { gdi.call(member, {V(10)}); }), "No image") << member;
    EXPECT_EQ(failure([&] { gdi.call("ResizeGS"); }), "No image");
    EXPECT_EQ(failure([&] { gdi.call("Crop"); }), "No image");
    EXPECT_EQ(failure([&] { gdi.call("RotateFlip", {V(1)}); }), "No image");
}

TEST(GdiGeometry, ALockedImageIsNotTurned) {
    Object gdi("Pixmora.GDI");
    solid(gdi, 6, 4, 0);
    EXPECT_EQ(gdi.getInt("LockBits"), 0);
    // The call is ignored without an error while the pixels are locked. The same call after
    // UnlockBits turns 6 x 4 into 4 x 6, so the lock alone held it back.
    gdi.call("RotateFlip", {V(1)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{6, 4}));
    EXPECT_EQ(gdi.getInt("UnlockBits"), 0);
    gdi.call("RotateFlip", {V(1)});
    EXPECT_EQ(sizeOf(gdi), (std::pair{4, 6}));
}

}  // namespace
