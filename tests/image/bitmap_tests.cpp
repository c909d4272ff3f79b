// The BMP members of the Image object, through IDispatch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageClient.h"
#include "TestSupport.h"

using pixtest::Object;
using V = ole::Variant;
namespace fs = std::filesystem;

namespace {

// Red sits in the low byte and each channel grows differently, so swapped axes or channels show
// up. The channels stay apart only while x is at most 6, y at most 4 and x + y at most 12:
// colorAt(6, 2) is 240, 120, 160, but x = 7 would give 280 and spill into green.
std::int32_t colorAt(int x, int y) { return (x * 40) | ((y * 60) << 8) | (((x + y) * 20) << 16); }

void paint(Object& img, int w, int h) {
    // The size comes first because a new image is 0 by 0 and has no pixels to set.
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.put("Pixel", {V(x), V(y), V(colorAt(x, y))});
}

}  // namespace

TEST(ImageBitmap, ByteArrayRoundTripKeepsSizeFormatAndPixels) {
    for (int format : {1, 2, 3, 4, 5, 6, 7}) {
        Object img("Pixmora.Image");
        paint(img, 5, 4);
        img.put("PixelFormat", {V(format)});
        V bytes = img.call("GetBitmap");
        Object copy("Pixmora.Image");
        copy.call("SetBitmap", {bytes});
        EXPECT_EQ(copy.getInt("Width"), 5);
        EXPECT_EQ(copy.getInt("Height"), 4);
        EXPECT_EQ(copy.getInt("PixelFormat"), format);
        // The copy is compared with img and not with colorAt, because setting PixelFormat after
        // painting may already have changed the colours.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(copy.getInt("Pixel", {V(x), V(y)}), img.getInt("Pixel", {V(x), V(y)})) << format;
    }
}

TEST(ImageBitmap, FilesAreReadByPeersAndFailuresKeepThePreviousFile) {
    pixtest::TempDir s("bmp");
    Object img("Pixmora.Image");
    paint(img, 7, 3);
    std::string path = s / "picture.bmp";
    img.call("SaveBitmap", {V(path)});
    EXPECT_EQ(pixtest::commandOutput("identify -format '%w %h' '" + path + "'"), "7 3");

    Object back("Pixmora.Image");
    back.call("LoadBitmap", {V(path)});
    // The last column of the bottom row, which goes wrong if rows are flipped or their padding is
    // miscounted.
    EXPECT_EQ(back.getInt("Pixel", {V(6), V(2)}), colorAt(6, 2));

    // Saving an empty raster over it writes an empty file; a save that cannot
    // be made leaves the file as it was and nothing beside it.
    auto size = fs::file_size(path);
    // The target is the folder itself, which no file can replace.
    EXPECT_NE(pixtest::failure([&] { img.call("SaveBitmap", {V(s.path().string())}); }), "(no error)");
    EXPECT_EQ(fs::file_size(path), size);
    // A single entry means that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.path()), fs::directory_iterator()), 1);
    Object empty("Pixmora.Image");
    empty.call("SaveBitmap", {V(path)});
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(ImageBitmap, BadInputMessages) {
    pixtest::TempDir s("bmp");
    Object img("Pixmora.Image");
    paint(img, 2, 2);
    std::string missing = s / "missing.bmp";
    EXPECT_EQ(pixtest::failure([&] { img.call("LoadBitmap", {V(missing)}); }), "Cannot open file " + missing);
    std::ofstream(s / "text.bmp") << "this is not a bitmap";
    EXPECT_EQ(pixtest::failure([&] { img.call("LoadBitmap", {V(s / "text.bmp")}); }), "Bitmap image is not valid");
    // A string variant, not an array, even though its text begins like a BMP file.
    V notBytes(std::string("BM"));
    EXPECT_EQ(pixtest::failure([&] { img.call("SetBitmap", {notBytes}); }), "Variant does not hold a byte array");
    // A cut-off file fails and the picture stays.
    V bytes = img.call("GetBitmap");
    std::vector<std::uint8_t> data = ole::readByteArray(*bytes);
    // The headers at the front remain whole, so the loss shows only against the size they
    // announce. The old pixel must survive, so the raster may be replaced only after the new data
    // has proved good.
    data.resize(data.size() - 3);
    EXPECT_NE(pixtest::failure([&] { img.call("SetBitmap", {ole::makeByteArray(data)}); }), "(no error)");
    EXPECT_EQ(img.getInt("Pixel", {V(1), V(1)}), colorAt(1, 1));
}
