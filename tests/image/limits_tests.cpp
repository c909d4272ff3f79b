// Hostile sizes: a raster or a work buffer beyond the raster limit is refused
// before anything is allocated, and the object keeps what it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageClient.h"
#include "TestSupport.h"
#include "platform/gdi/DecodeLimits.h"

using pixtest::Object;
using V = ole::Variant;

namespace {

// Low byte first, as both BMP and this TIFF need: 0x1234 is appended as 34 12.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, std::uint16_t(v));
    put16(b, std::uint16_t(v >> 16));
}

// A run-length BMP that declares width x height and holds nothing but its
// palette and the end-of-picture mark.
std::vector<std::uint8_t> rleBmp(std::int32_t width, std::int32_t height, int bpp) {
    // The pixel data starts after the 14-byte file header, the 40-byte info header and four bytes
    // per palette entry: 1078 for 8 bits, 118 for 4. The two bytes added to the file size are the
    // end mark.
    const std::uint32_t colours = 1u << bpp, offBits = 14 + 40 + colours * 4;
    std::vector<std::uint8_t> b{'B', 'M'};
    put32(b, offBits + 2);
    put32(b, 0);
    put32(b, offBits);
    put32(b, 40);
    put32(b, std::uint32_t(width));
    put32(b, std::uint32_t(height));
    put16(b, 1);
    put16(b, std::uint16_t(bpp));
    put32(b, bpp == 8 ? 1 : 2);  // RLE8 or RLE4
    // Image size, two resolutions and two colour counts. Zero colours used means a full palette of
    // 2 to the power bpp, which is what the next loop writes.
    for (int i = 0; i < 5; ++i) put32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) put32(b, i * 0x010101u);
    // In run-length data a zero count followed by 1 ends the picture, so no pixel is ever given.
    b.push_back(0);
    b.push_back(1);
    return b;
}

// A little-endian TIFF of 0 x height 8-bit grey pixels, no strips.
std::vector<std::uint8_t> zeroWideTiff(std::uint32_t height) {
    std::vector<std::uint8_t> b{'I', 'I', 42, 0};
    put32(b, 8);
    // Tag, field type and value, in the ascending tag order TIFF asks for. Type 4 is 32 bits wide,
    // type 3 is 16. The height's 0 only holds its place, since the real value may not fit 16 bits.
    const std::uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}};
    put16(b, std::uint16_t(std::size(tags)));
    for (const auto& t : tags) {
        put16(b, t[0]);
        put16(b, t[1]);
        put32(b, 1);
        // The value field is four bytes whatever the type, so a 16-bit value goes first and is
        // padded with zeros.
        if (t[0] == 257) put32(b, height);
        else if (t[1] == 3) put16(b, t[2]), put16(b, 0);
        else put32(b, t[2]);
    }
    put32(b, 0);
    return b;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete when write returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What a case must leave as it was.
struct State {
    std::int32_t width, height, format, pixel;
    bool operator==(const State&) const = default;
};

State stateOf(Object& o, bool image) {
    // For a GDI object only the size is compared; the two zeros are the same on both sides.
    if (!image) return {o.getInt("Width"), o.getInt("Height"), 0, 0};
    // With a side of 0 there is no pixel (0, 0) to ask for, so a fixed 0 stands in.
    const bool any = o.getInt("Width") > 0 && o.getInt("Height") > 0;
    return {o.getInt("Width"), o.getInt("Height"), o.getInt("PixelFormat"), any ? o.getInt("Pixel", {V(0), V(0)}) : 0};
}

}  // namespace

TEST(RasterLimits, DefaultIsTwoGibibytesPerRaster) {
    // The default can be checked only while the environment does not override it. The lines after
    // it hold for any setting, and the bound itself still fits.
    if (!std::getenv("PIXMORA_MAX_RASTER_BYTES")) EXPECT_EQ(gdi::decodeLimits().rasterBytes, std::size_t(1) << 31);
    EXPECT_TRUE(gdi::rasterFits(gdi::decodeLimits().rasterBytes));
    EXPECT_FALSE(gdi::rasterFits(gdi::decodeLimits().rasterBytes + 1));
    // The true product needs more than 64 bits and has to be refused. With a factor of 0 it is 0
    // and fits, however large the other factor.
    EXPECT_FALSE(gdi::rasterFits(4, std::uint64_t(-1)));
    EXPECT_TRUE(gdi::rasterFits(0, std::uint64_t(-1)));
}

// Each case would take gigabytes (and minutes) if it were allocated first.
TEST(RasterLimits, HugeSizesEndAtOnceAndChangeNothing) {
    pixtest::TempDir dir("limits");
    // At one byte a pixel this is 2 116 000 000 bytes, just under 2^31 = 2 147 483 648; at four
    // bytes a pixel it is 8 464 000 000.
    write(dir / "rle8.bmp", rleBmp(46000, 46000, 8));
    write(dir / "rle4.bmp", rleBmp(2147483647, 20, 4));
    // No width means no pixel bytes, so the raster limit alone does not stop this file; the huge
    // height matters to whatever works row by row.
    write(dir / "tall.tif", zeroWideTiff(1075314688));
    write(dir / "junk.bmp", {'B', 'M', 'j', 'u', 'n', 'k'});
    // Records how a GDI object ends up after a file it cannot read. It starts from the same 3 x 2
    // raster as the GDI cases below, so the states can be compared.
    Object junk("Pixmora.GDI");
    junk.call("Create", {V(3), V(2)});
    junk.call("CreateFromFile", {V(dir / "junk.bmp")});
    const State unreadable = stateOf(junk, false);

    struct Case {
        const char* name;
        bool image;  // an Image, else a GDI object
        std::function<void(Object&)> setUp, act;
        // nullptr: the GDI object's way with any file it cannot read (no
        // error, and the object as a file of junk leaves it).
        const char* message;
    };
    auto sized = [](int w, int h, int format) {
        // The values are captured by copy because the parameters are gone once sized returns. The
        // size is set before the pixel, which would otherwise lie outside the raster.
        return [=](Object& o) {
            o.put("Width", {V(w)});
            o.put("Height", {V(h)});
            o.put("PixelFormat", {V(format)});
            o.put("Pixel", {V(0), V(0), V(0x123456)});
        };
    };
    auto gdi = [](Object& o) { o.call("Create", {V(3), V(2)}); };
    auto zeroWide = [](Object& o) {
        o.put("Width", {V(0)});
        o.put("Height", {V(2147483647)});
    };
    const std::string saveTo = dir / "out.jpg";
    // The first result would take only 400 000 000 bytes at 24 bits, with rows padded to four
    // bytes. That is under 2^31, so its refusal rests on the work buffers and not on the result.
    const Case cases[] = {
        {"Resize to 1 x 100000000", true, sized(10, 10, 6),
         [](Object& o) { o.call("Resize", {V(1), V(100000000)}); }, "Out of system resources"},
        {"Resize to 1 x 2147483647", true, sized(10, 10, 6),
         [](Object& o) { o.call("Resize", {V(1), V(2147483647)}); }, "Out of system resources"},
        {"Resize to 1 x 2147483647 without a filter", true, sized(10, 10, 6),
         [](Object& o) { o.call("Resize", {V(1), V(2147483647), V(99)}); }, "Out of system resources"},
        {"1-bit raster to Width 2147483647", true, sized(10, 10, 1),
         [](Object& o) { o.put("Width", {V(2147483647)}); }, "Out of system resources"},
        {"Image reads a huge RLE4 BMP", true, sized(4, 4, 6),
         [&](Object& o) { o.call("LoadBitmap", {V(dir / "rle4.bmp")}); }, "Out of system resources"},
        {"GDI reads a 46000 x 46000 RLE8 BMP", false, gdi,
         [&](Object& o) { o.call("CreateFromFile", {V(dir / "rle8.bmp")}); }, nullptr},
        {"GDI reads a huge RLE4 BMP", false, gdi,
         [&](Object& o) { o.call("CreateFromFile", {V(dir / "rle4.bmp")}); }, nullptr},
        {"GetJpg of a 0-wide Image", true, zeroWide, [](Object& o) { o.call("GetJpg"); }, "No image"},
        {"SaveJpg of a 0-wide Image", true, zeroWide, [&](Object& o) { o.call("SaveJpg", {V(saveTo)}); }, "No image"},
        {"GetJpg of a 0-wide TIFF", true, [&](Object& o) { o.call("LoadTiff", {V(dir / "tall.tif")}); },
         [](Object& o) { o.call("GetJpg"); }, "No image"},
    };
    for (const Case& c : cases) {
        Object o(c.image ? "Pixmora.Image" : "Pixmora.GDI");
        c.setUp(o);
        // Read after setUp and compared by what reads back, so it does not matter that a 1-bit
        // raster cannot hold 0x123456 exactly.
        const State before = stateOf(o, c.image);
        const std::string message = pixtest::failure([&] { c.act(o); });
        EXPECT_EQ(message, c.message ? c.message : "(no error)") << c.name;
        // A case with a message must keep its earlier state; one without must match the junk
        // file's outcome.
        EXPECT_TRUE(stateOf(o, c.image) == (c.message ? before : unreadable)) << c.name;
    }
    // A refused save must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(saveTo));
}

// Run with PIXMORA_MAX_RASTER_BYTES=1000000 (see CMakeLists.txt).
TEST(RasterLimitSetting, TheSettingIsTheBound) {
    const char* setting = std::getenv("PIXMORA_MAX_RASTER_BYTES");
    // Under any other setting the byte counts below prove nothing, so the test is skipped and not
    // failed.
    if (!setting || std::string(setting) != "1000000") GTEST_SKIP() << "needs PIXMORA_MAX_RASTER_BYTES=1000000";
    EXPECT_EQ(gdi::decodeLimits().rasterBytes, 1000000u);
    Object img("Pixmora.Image");
    img.put("PixelFormat", {V(6)});  // 24 bits: 500 x 500 is 750 000 bytes, 700 x 500 is 1 050 000
    img.put("Width", {V(500)});
    img.put("Height", {V(500)});
    EXPECT_EQ(pixtest::failure([&] { img.put("Width", {V(700)}); }), "Out of system resources");
    // 600 x 600 at 3 bytes is 1 080 000, over the bound.
    EXPECT_EQ(pixtest::failure([&] { img.call("Resize", {V(600), V(600)}); }), "Out of system resources");
    // Both sides in one number: 500 * 1000 + 500.
    EXPECT_EQ(img.getInt("Width") * 1000 + img.getInt("Height"), 500500);
    Object gdi("Pixmora.GDI");
    gdi.call("Create", {V(400), V(600)});  // 240 000 pixels of 32 bits: 960 000 bytes
    EXPECT_EQ(gdi.getInt("Width"), 400);
    // Unlike Image, the GDI object reports no error here and does not keep its 400 x 600 raster:
    // its width reads 0 afterwards.
    EXPECT_EQ(pixtest::failure([&] { gdi.call("Create", {V(500), V(501)}); }), "(no error)");
    EXPECT_EQ(gdi.getInt("Width"), 0);  // 1 002 000 bytes do not fit
}
