// The imaging library's encoders and decoders on their own: every format read
// back as written, sizes beyond the decode limits refused before any pixel is
// allocated, and JPEG and GIF files cut short keeping the rows they have.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/DecodeLimits.h"
#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/ImageEncoders.h"
#include "platform/ole/Bstr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using imaging::GpBitmap;

// Four flat colours in quarters: every format holds them (GIF's palette too).
GpBitmap quarters(int w, int h) {
    GpBitmap b(w, h, imaging::PixelFormat24bppRGB);
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, colours[(y * 2 / h) * 2 + x * 2 / w]);
    return b;
}

Bytes encoded(const GpBitmap& image, const std::u16string& mime) {
    for (const imaging::ImageCodecInfo& codec : imaging::imageEncoders())
        if (codec.mimeType == mime) {
            Bytes out;
            EXPECT_EQ(imaging::encodeImage(image, codec.clsid, {}, out), imaging::Ok);
            return out;
        }
    ADD_FAILURE() << "no encoder";
    return {};
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

TEST(ImagingCodecs, EveryFormatReadsBackAsWritten) {
    const GpBitmap picture = quarters(64, 32);  // edges on JPEG's 16-pixel blocks
    struct Case {
        const char16_t* mime;
        int tolerance;
    } const cases[] = {
        {u"image/bmp", 0}, {u"image/png", 0}, {u"image/tiff", 0}, {u"image/gif", 0}, {u"image/jpeg", 8},
    };
    for (const Case& c : cases) {
        const Bytes file = encoded(picture, c.mime);
        GpBitmap back;
        ASSERT_EQ(imaging::decodeImage(file, back), imaging::Ok);
        ASSERT_EQ(back.width(), 64);
        ASSERT_EQ(back.height(), 32);
        // JPEG's colour is coarser than its pixels: its edges blur, its flat parts hold.
        const bool lossy = c.tolerance > 0;
        int worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                if (!lossy || (x % 32 >= 8 && x % 32 < 24 && y % 16 >= 4 && y % 16 < 12))
                    worst = std::max(worst, channelDistance(back.pixel(x, y), picture.pixel(x, y)));
        EXPECT_LE(worst, c.tolerance) << ole::toUtf8(c.mime);
    }
}

// A resolution is written by every format with a place for it and read back
// (pixels per metre in PNG and BMP files, so to within their rounding); GIF
// files have none, and read as the screen's 96 dots per inch.
TEST(ImagingCodecs, TheResolutionReadsBackAsWritten) {
    GpBitmap picture = quarters(16, 8);
    for (auto [x, y] : {std::pair{300.0f, 150.0f}, {72.0f, 72.0f}, {1200.0f, 600.0f}}) {
        picture.setResolution(x, y);
        for (const char16_t* mime : {u"image/bmp", u"image/png", u"image/tiff", u"image/jpeg", u"image/gif"}) {
            GpBitmap back;
            ASSERT_EQ(imaging::decodeImage(encoded(picture, mime), back), imaging::Ok);
            const bool kept = std::u16string_view(mime) != u"image/gif";
            EXPECT_NEAR(back.horizontalResolution(), kept ? x : 96, 0.05) << ole::toUtf8(mime) << " " << x;
            EXPECT_NEAR(back.verticalResolution(), kept ? y : 96, 0.05) << ole::toUtf8(mime) << " " << y;
        }
    }
}

TEST(ImagingCodecs, SizesBeyondTheLimitsAreRefusedBeforeAllocating) {
    const std::int64_t side = gdi::decodeLimits().maxSide;
    for (auto [w, h] : {std::pair<long long, long long>{0, 1}, {1, -1}, {side + 1, 1}, {side, side}}) {
        GpBitmap out;
        EXPECT_EQ(imaging::createBitmap(int(w), int(h), imaging::PixelFormat24bppRGB, out), imaging::InvalidParameter)
            << w << "x" << h;
        EXPECT_TRUE(out.empty());
    }

    // A JPEG whose frame header claims 65500 x 65500: its rows would take 16 GiB.
    Bytes file = encoded(quarters(16, 16), u"image/jpeg");
    std::size_t sof = 0;
    for (std::size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) sof = i;
    ASSERT_NE(sof, 0u);
    for (std::size_t at : {sof + 5, sof + 7}) file[at] = 0xFF, file[at + 1] = 0xDC;
    GpBitmap out;
    EXPECT_EQ(imaging::decodeImage(file, out), imaging::InvalidParameter);
    EXPECT_TRUE(out.empty());
}

// A little-endian TIFF of 8-bit grey samples, uncompressed, in strips of
// `rows` rows, whose directory claims `samples` samples per pixel.
Bytes greyTiff(std::uint32_t w, std::uint32_t h, std::uint16_t samples, std::uint32_t rows) {
    const std::uint32_t strips = (h + rows - 1) / rows, stripBytes = w * rows;
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
    };
    const std::uint32_t entries = 9, arrays = 8 + 2 + 12 * entries + 4, pixels = arrays + 8 * strips;
    const std::uint32_t tags[][4] = {{256, 4, 1, w},       {257, 4, 1, h},       {258, 3, 1, 8},
                                     {259, 3, 1, 1},       {262, 3, 1, 1},       {273, 4, strips, arrays},
                                     {277, 3, 1, samples}, {278, 4, 1, rows},    {279, 4, strips, arrays + 4 * strips}};
    put(entries, 2);
    for (const auto& t : tags) {
        put(t[0], 2), put(t[1], 2), put(t[2], 4);
        put(t[3], 4);
    }
    put(0, 4);
    for (std::uint32_t i = 0; i < strips; ++i) put(pixels + i * stripBytes, 4);
    for (std::uint32_t i = 0; i < strips; ++i) put(stripBytes, 4);
    f.resize(f.size() + std::size_t(strips) * stripBytes, 0x80);
    return f;
}

// Small files whose numbers would make a decoder's own work large are
// refused (found by fuzzing the decoders).
TEST(ImagingCodecs, HostileNumbersAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
    } const cases[] = {
        // libtiff's reader would fill strips of 157 x 52 x 65535 bytes.
        {"TIFF with 65535 samples per pixel", greyTiff(157, 151, 65535, 52)},
    };
    GpBitmap plain;
    ASSERT_EQ(imaging::decodeImage(greyTiff(157, 151, 1, 52), plain), imaging::Ok);
    EXPECT_EQ(plain.pixel(100, 100), 0xFF808080u);
    for (const Case& c : cases) {
        GpBitmap out;
        EXPECT_NE(imaging::decodeImage(c.file, out), imaging::Ok) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

// An icon of two entries: a PNG whose header claims w x h (and holds nothing
// more), then an 8 x 8 bitmap of one colour with its mask.
Bytes iconBesideClaim(std::uint32_t w, std::uint32_t h) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) png.push_back(std::uint8_t(v >> (8 * i)));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods; an unchecked sum
    Bytes dib = {40, 0, 0, 0, 8, 0, 0, 0, 16, 0, 0, 0, 1, 0, 32, 0};
    dib.resize(40, 0);
    for (int i = 0; i < 64; ++i) dib.insert(dib.end(), {0x20, 0x40, 0x60, 0xFF});
    dib.resize(dib.size() + 8 * 4, 0);  // the mask: nothing transparent
    Bytes f = {0, 0, 1, 0, 2, 0};
    auto entry = [&](std::uint8_t side, const Bytes& data, std::size_t at) {
        f.insert(f.end(), {side, side, 0, 0, 1, 0, 32, 0});
        for (std::uint32_t v : {std::uint32_t(data.size()), std::uint32_t(at)})
            for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
    };
    entry(0, png, 38);
    entry(8, dib, 38 + png.size());
    f.insert(f.end(), png.begin(), png.end());
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

// An entry whose claimed size the limits refuse is passed over for one that
// can be shown (the area of the largest claims found by fuzzing overflowed).
TEST(ImagingCodecs, IconEntriesBeyondTheLimitsArePassedOver) {
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{0x10000, 0x10000}, {0xFFFFFFFF, 0xFFFFFFFF},
                        {0x80000000, 3}}) {
        GpBitmap out;
        ASSERT_EQ(imaging::decodeImage(iconBesideClaim(w, h), out), imaging::Ok) << w << "x" << h;
        EXPECT_EQ(out.width(), 8);
        EXPECT_EQ(out.pixel(3, 3), 0xFF604020u);
    }
}

TEST(ImagingCodecs, JpegCutShortKeepsItsSizeAndDamageFails) {
    Bytes file = encoded(quarters(64, 64), u"image/jpeg");
    std::size_t scan = 0;  // the start of the picture data
    for (std::size_t i = 0; i + 1 < file.size() && !scan; ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) scan = i;
    ASSERT_NE(scan, 0u);
    Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(scan + (file.size() - scan) / 2));
    GpBitmap out;
    EXPECT_EQ(imaging::decodeImage(cut, out), imaging::Ok);
    EXPECT_EQ(out.width(), 64);
    EXPECT_EQ(out.height(), 64);

    Bytes header(file.begin(), file.begin() + 30);  // ends inside the headers
    GpBitmap none;
    EXPECT_NE(imaging::decodeImage(header, none), imaging::Ok);
    EXPECT_TRUE(none.empty());
}

TEST(ImagingCodecs, GifCutShortLeavesTheRowsItLacksEmpty) {
    // Four colours scattered, so that the codes take many sub-blocks.
    GpBitmap picture(64, 64, imaging::PixelFormat24bppRGB);
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, colours[(x * 7 + y * 13 + x * y / 3) % 4]);
    const Bytes file = encoded(picture, u"image/gif");
    // Past the screen descriptor, the global colour table and the extensions
    // to the image, then half its data.
    std::size_t at = 13 + (file[10] & 0x80 ? 3 * (std::size_t(2) << (file[10] & 7)) : 0);
    while (at + 1 < file.size() && file[at] == 0x21)
        for (at += 2; at < file.size() && file[at++] != 0;) at += file[at - 1];
    ASSERT_EQ(file.at(at), 0x2C);
    const std::size_t data = at + 10;
    const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(data + (file.size() - data) / 2));
    GpBitmap out;
    ASSERT_EQ(imaging::decodeImage(cut, out), imaging::Ok);
    ASSERT_EQ(out.width(), 64);
    ASSERT_EQ(out.height(), 64);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(out.pixel(x, 0), picture.pixel(x, 0)) << x;
        EXPECT_EQ(out.pixel(x, 63), 0u) << x;
    }

    // A first image far larger than its 8 x 8 screen, in a file of a few
    // bytes: only the screen is taken, the part of the image it shows.
    const Bytes huge = {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0x80, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                        0x2C, 0, 0, 0, 0, 0xE8, 0xFD, 0xE8, 0xFD, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    GpBitmap shown;
    ASSERT_EQ(imaging::decodeImage(huge, shown), imaging::Ok);
    EXPECT_EQ(shown.width(), 8);
    EXPECT_EQ(shown.height(), 8);
}

}  // namespace
