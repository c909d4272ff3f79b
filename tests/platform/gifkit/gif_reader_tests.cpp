// Reading the first image of GIF files: what the picture becomes, files written
// by another encoder (giflib's, interlaced), and damaged or hostile data.
#include <gtest/gtest.h>

#include <functional>

#include "GifTestUtil.h"
#include "platform/gifkit/TGIFImage.h"
#include "platform/ole/Error.h"
#include "TestSupport.h"

using pixtest::errorOf;

namespace {

using namespace giftest;
using gifkit::TGIFImage;

// Describes the one image foreignGif writes: its place on the screen, row order, transparent index
// and own colours. A negative transparent index means no graphic control block is written at all.
struct ForeignImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    int transparent = -1;
    std::vector<GifColorType> localTable;  // empty: the global table
};

// A GIF written by giflib's own encoder: one image whose pixel (x, y) is value(x, y).
Bytes foreignGif(int screenW, int screenH, const std::vector<GifColorType>& global, const ForeignImage& im,
                 const std::function<int(int, int)>& value) {
    Bytes out;
    int error = 0;
    // giflib hands back the pointer given to EGifOpen as UserData, so the encoded bytes are
    // appended to out. Returning n reports the whole chunk as written; a smaller count would make
    // giflib fail.
    auto write = [](GifFileType* g, const GifByteType* src, int n) {
        auto* v = static_cast<Bytes*>(g->UserData);
        v->insert(v->end(), src, src + n);
        return n;
    };
    GifFileType* gif = EGifOpen(&out, write, &error);
    // Selects GIF89a, which the graphic control block belongs to. It has to come before
    // EGifPutScreenDesc, which writes the signature.
    EGifSetGifVersion(gif, true);
    // GifMakeMapObject accepts only sizes that are a power of two and returns null for others, so
    // the tests' tables have 2, 4, 8, 16 or 64 entries.
    auto makeMap = [](const std::vector<GifColorType>& t) -> ColorMapObject* {
        return t.empty() ? nullptr : GifMakeMapObject(static_cast<int>(t.size()), t.data());
    };
    ColorMapObject* globalMap = makeMap(global);
    ColorMapObject* localMap = makeMap(im.localTable);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, globalMap);
    // A graphic control block applies to the image that follows it, so it goes out before the
    // image descriptor. The 0x01 flag marks the last byte as a valid transparent index; the two
    // bytes between are a zero delay.
    if (im.transparent >= 0) {
        GifByteType gce[4] = {0x01, 0, 0, static_cast<GifByteType>(im.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    EGifPutImageDesc(gif, im.left, im.top, im.width, im.height, im.interlace, localMap);
    std::vector<int> order;
    // giflib stores lines in the order it receives them, so the four interlace passes are laid out
    // here. A height of 5 gives rows 0, 4, 2, 1, 3.
    if (im.interlace) {
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < im.height; y += (start == 0 || start == 4) ? 8 : start == 2 ? 4 : 2) order.push_back(y);
    } else {
        for (int y = 0; y < im.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(im.width);
    for (int y : order) {
        for (int x = 0; x < im.width; ++x) line[x] = static_cast<GifPixelType>(value(x, y));
        EGifPutLine(gif, line.data(), im.width);
    }
    // Closing writes the trailer and frees gif, so out is complete only from here on. giflib made
    // its own copies of the colour maps, which leaves these two to be freed here; null is
    // accepted.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(globalMap);
    GifFreeMapObject(localMap);
    return out;
}

// Green equals the index, so no two entries of a table are alike and a wrong index shows as a
// wrong colour. With n = 16, entry 5 is (85, 5, 200). The max keeps n = 1 from dividing by zero.
std::vector<GifColorType> ramp(int n) {
    std::vector<GifColorType> t;
    for (int i = 0; i < n; ++i) t.push_back({static_cast<GifByteType>(i * 255 / std::max(n - 1, 1)), static_cast<GifByteType>(i), 200});
    return t;
}

gdi::TColor colorOf(const GifColorType& c) { return rgb(c.Red, c.Green, c.Blue); }

TEST(GifReader, ColourImageBecomesDevicePicture) {
    auto table = ramp(16);
    ForeignImage im{0, 0, 21, 13, false, 5, {}};
    auto value = [](int x, int y) { return (x * 3 + y) % 16; };
    TGIFImage gif;
    gif.loadFromBytes(foreignGif(21, 13, table, im, value));
    ASSERT_EQ(gif.frames().size(), 1u);
    const gdi::TBitmap& p = gif.frames()[0].picture;
    EXPECT_TRUE(p.isDevice());
    EXPECT_EQ(p.bitsPerPixel(), 32);
    ASSERT_EQ(p.width(), 21);
    ASSERT_EQ(p.height(), 13);
    // Pixels with the transparent index 5 are compared too: they must keep their table colour,
    // with the transparency reported separately.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) ASSERT_EQ(p.pixel(x, y), colorOf(table[value(x, y)])) << x << "," << y;
    EXPECT_EQ(p.transparentColor(), colorOf(table[5]));
    EXPECT_EQ(gif.frames()[0].transparentColor, colorOf(table[5]));
}

TEST(GifReader, TwoColourImageBecomesOneBitPicture) {
    std::vector<GifColorType> table = {{10, 20, 30}, {200, 100, 50}};
    ForeignImage im{0, 0, 19, 7, false, -1, {}};
    auto value = [](int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; };
    TGIFImage gif;
    gif.loadFromBytes(foreignGif(19, 7, table, im, value));
    const gdi::TBitmap& p = gif.frames()[0].picture;
    EXPECT_EQ(p.bitsPerPixel(), 1);
    ASSERT_EQ(p.palette().size(), 2u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 19; ++x) ASSERT_EQ(p.pixel(x, y), colorOf(table[value(x, y)]));
    EXPECT_EQ(p.transparentColor(), -1);
}

TEST(GifReader, InterlacedLocalTableAndOffset) {
    auto global = ramp(4);
    auto local = ramp(64);
    // The heights leave some passes empty or fill them unevenly: 1 has just row 0, 2 skips the
    // middle two passes, 5 reaches all four, and 9 gives the first pass a second row.
    for (int height : {1, 2, 5, 8, 9, 17, 33}) {
        ForeignImage im{3, 2, 11, height, true, -1, local};
        // Neighbouring rows are shifted by 5 modulo 64, so no two of the at most 33 rows are equal
        // and a misplaced row is noticed.
        auto value = [](int x, int y) { return (x * 7 + y * 5) % 64; };
        TGIFImage gif;
        gif.loadFromBytes(foreignGif(20, 40, global, im, value));
        const gdi::TBitmap& p = gif.frames()[0].picture;
        ASSERT_EQ(p.width(), 11);  // the image itself, wherever it sits on the screen
        ASSERT_EQ(p.height(), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 11; ++x) ASSERT_EQ(p.pixel(x, y), colorOf(local[value(x, y)])) << height << ":" << x << "," << y;
    }
}

TEST(GifReader, OurOwnFileRoundTrips) {
    // 33 reds times 4 greens make 132 colours, which fit one 256-entry table, so the round trip
    // can be compared exactly.
    gdi::TBitmap picture = devicePicture(33, 17, [](int x, int y) { return rgb(x * 7, (y % 4) * 60, 9); });
    TGIFImage out;
    out.add(picture);
    out.frames()[0].transparentColor = picture.pixel(4, 4);
    TGIFImage in;
    in.loadFromBytes(out.saveToBytes());
    const gdi::TBitmap& p = in.frames()[0].picture;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(p.pixel(x, y), picture.pixel(x, y));
    EXPECT_EQ(p.transparentColor(), picture.pixel(4, 4));
}

TEST(GifReader, DamagedAndHostileData) {
    Bytes good = foreignGif(40, 30, ramp(8), {0, 0, 40, 30, false, -1, {}}, [](int x, int y) { return (x * y) % 8; });

    // Claims 65535 by 65535 pixels in 35 bytes. The expected message is the read error, not the
    // one for the pixel bound, so the shortage of data has to be noticed first.
    Bytes huge = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                  0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    Bytes noImage = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
    // A first image of no rows or no columns: no picture to show.
    auto sized = [](std::uint16_t w, std::uint16_t h) {
        // Sizes are stored low byte first, the same for screen and image: 16385 becomes 0x01,
        // 0x40.
        return Bytes{'G', 'I', 'F', '8', '9', 'a', std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h),
                     std::uint8_t(h >> 8), 0, 0, 0, 0x2C, 0, 0, 0, 0, std::uint8_t(w), std::uint8_t(w >> 8),
                     std::uint8_t(h), std::uint8_t(h >> 8), 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    };
    // Past the pixel bound (2^28 pixels) with data enough to be taken at its
    // word: refused before the indices are allocated.
    Bytes overBound = sized(16385, 16385);
    overBound.resize(overBound.size() + 30000, 0);
    Bytes badCodes = good;
    // The code data starts at offset 49, so starting at 60 leaves the header, colour table,
    // descriptor and first codes intact. The trailer is spared as well.
    for (std::size_t i = 60; i < badCodes.size() - 1; i += 3) badCodes[i] = 0xFF;
    Bytes wideCodes = good;
    // 13 bytes of signature and screen descriptor, 8 colours of 3 bytes, and a 10-byte image
    // descriptor put this byte at offset 47. GIF indices have at most 8 bits, so 11 is out of
    // range.
    wideCodes[13 + 24 + 10] = 11;  // minimum code size byte past the colour table and descriptor

    struct Case { const char* what; Bytes bytes; const char* message; };
    const Case cases[] = {
        {"empty", {}, "Stream read error"},
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}, "Stream read error"},
        {"not a GIF", Bytes(64, 'x'), "GIF image is not valid"},
        {"trailer before any image", noImage, "GIF image is not valid"},
        {"huge image in a tiny file", huge, "Stream read error"},
        {"image of no rows", sized(5, 0), "GIF image is not valid"},
        {"image of no columns", sized(0, 5), "GIF image is not valid"},
        {"image past the pixel bound", overBound, "Out of system resources"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { TGIFImage().loadFromBytes(c.bytes); }), c.message) << c.what;

    // Damaged code streams end in an error or a picture, never in a crash.
    for (const Bytes* damaged : {&badCodes, &wideCodes}) {
        std::string message = errorOf([&] { TGIFImage().loadFromBytes(*damaged); });
        // Changed codes may still decode to some picture, so an empty message, meaning no error,
        // is accepted too.
        EXPECT_TRUE(message.empty() || message == "GIF image is not valid" || message == "Stream read error") << message;
    }

    // Every cut before the end of the image data fails cleanly; a failed load
    // keeps what the component held.
    TGIFImage keeper;
    // The 2 by 2 picture tells the held image from the 40 by 30 one in the file by width alone.
    keeper.add(devicePicture(2, 2, [](int, int) { return 0x123456; }));
    // The file ends with a zero block terminator and the trailer. The longest cut tried, size - 3,
    // therefore also loses the last byte of code data; n = 0 is the empty input.
    for (std::size_t n = 0; n + 2 < good.size(); ++n) {
        std::string message = errorOf([&] { keeper.loadFromBytes(std::span(good.data(), n)); });
        ASSERT_FALSE(message.empty()) << n;
        ASSERT_EQ(keeper.frames()[0].picture.width(), 2);
    }
    // This load must succeed and replace the held picture, so the width changes from 2 to 40.
    keeper.loadFromBytes(std::span(good.data(), good.size() - 1));  // only the trailer missing
    EXPECT_EQ(keeper.frames()[0].picture.width(), 40);
}

TEST(GifReader, FileThatCannotBeOpened) {
    // The directory does not exist, so opening fails before any GIF data is read, and the message
    // has to carry the path.
    EXPECT_EQ(errorOf([] { TGIFImage().loadFromFile("/nonexistent/a.gif"); }), "Cannot open file /nonexistent/a.gif");
}

}  // namespace
