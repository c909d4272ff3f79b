// AddImageFrame: the frame is a copy of the Image's raster taken through its
// __Bitmap getter; a failing getter fails the add with its own error.
#include <gtest/gtest.h>

#include <memory>

#include "FakeImage.h"
#include "GifLayout.h"
#include "ImageClient.h"

using giftest::Block;
using giftest::FakeImage;
using giftest::rgb;
using pixtest::CallError;
using pixtest::Object;
using V = ole::Variant;

namespace {

const std::int32_t kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kWhite = 0xFFFFFF, kBlack = 0;

giftest::Bytes gifOf(Object& gif) { return giftest::bytesOf(gif.call("GetGif")); }

V image(Object& img) { return V(img.get()); }

// The description of the thread's error info, consumed.
std::string errorText() {
    ole::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return "(none)";
    ole::Bstr text;
    info->GetDescription(text.out());
    return text.utf8();
}

}  // namespace

TEST(GifImageFrames, FrameIsTheImageAsItWasWhenAdded) {
    Object gif("Pixmora.Gif");
    auto img = std::make_unique<Object>("Pixmora.Image");
    img->put("Width", {V(16)});
    img->put("Height", {V(16)});
    for (int i = 0; i < 16; ++i) img->put("Pixel", {V(i), V(i), V(kRed)});
    EXPECT_EQ(gif.getInt("AddImageFrame", {image(*img)}), 0);

    // Changed afterwards: recoloured and grown. The first frame does not see it.
    for (int i = 0; i < 16; ++i) img->put("Pixel", {V(i), V(i), V(kBlue)});
    img->put("Width", {V(24)});
    EXPECT_EQ(gif.getInt("AddImageFrame", {image(*img), V(500)}), 1);
    img.reset();  // the frames outlive the Image

    const giftest::Bytes bytes = gifOf(gif);
    giftest::Layout l = giftest::parseGif(bytes);
    ASSERT_EQ(l.images().size(), 2u);
    EXPECT_EQ(l.images()[0].width, 16);
    EXPECT_EQ(l.images()[1].width, 24);
    EXPECT_EQ(l.width, 24);
    EXPECT_EQ(l.controlOf(0)->delay, 100);
    EXPECT_EQ(l.controlOf(1)->delay, 50);
    giftest::Decoded d(bytes);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d.color(0, i, i), kRed);
        EXPECT_EQ(d.color(1, i, i), kBlue);
    }
    EXPECT_EQ(d.color(0, 1, 0), kWhite);
    EXPECT_EQ(d.color(1, 20, 3), kWhite) << "grown with the brush";
}

TEST(GifImageFrames, TransparentColourOfAGifLoadedImageCarriesOver) {
    // A GIF whose white is transparent, loaded into an Image.
    Object source("Pixmora.Image");
    source.put("Width", {V(8)});
    source.put("Height", {V(8)});
    for (int i = 0; i < 8; ++i) source.put("Pixel", {V(i), V(7 - i), V(kBlack)});
    V transparentGif = source.call("GetGif", {V(kWhite)});
    Object loaded("Pixmora.Image");
    loaded.call("SetGif", {transparentGif});

    // Interval 0 and one frame: only the transparency asks for GIF89a.
    Object gif("Pixmora.Gif");
    gif.call("AddImageFrame", {image(loaded), V(0)});
    giftest::Bytes bytes = gifOf(gif);
    giftest::Layout l = giftest::parseGif(bytes);
    EXPECT_EQ(l.signature, "GIF89a");
    const Block* c = l.controlOf(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->delay, 0);
    EXPECT_EQ(c->packed & 1, 1) << "transparency flag";
    giftest::Decoded d(bytes);
    EXPECT_EQ(d.index(0, 0, 0), c->transparentIndex) << "white is the transparent entry";
    EXPECT_NE(d.index(0, 0, 7), c->transparentIndex);

    // A plain Image next to it brings no transparency.
    gif.call("AddImageFrame", {image(source)});
    l = giftest::parseGif(gifOf(gif));
    EXPECT_EQ(l.controlOf(1)->packed & 1, 0);
}

TEST(GifImageFrames, FailingBitmapGetterFailsTheAddWithItsOwnError) {
    struct Case {
        FakeImage::Mode mode;
        const char* message;
        HRESULT code;
        const char* expected;
        HRESULT expectedCode;
    };
    const Case cases[] = {
        {FakeImage::Mode::Throws, "Obraz niedostępny", E_UNEXPECTED, "Obraz niedostępny", E_UNEXPECTED},
        {FakeImage::Mode::Throws, "Access denied", E_ACCESSDENIED, "Access denied", E_ACCESSDENIED},
        {FakeImage::Mode::MadeUpHandle, "", E_UNEXPECTED, "Invalid bitmap handle", E_UNEXPECTED},
        {FakeImage::Mode::FailsSilently, "", E_UNEXPECTED, "Image error 80004005", E_FAIL},
    };
    Object gif("Pixmora.Gif");
    for (const Case& c : cases) {
        ole::ComPtr<IImage> fake = FakeImage::make(c.mode, c.message, c.code);
        try {
            gif.call("AddImageFrame", {V(static_cast<IDispatch*>(fake.get()))});
            ADD_FAILURE() << c.expected << ": the add succeeded";
        } catch (const CallError& e) {
            EXPECT_STREQ(e.what(), c.expected);
            EXPECT_EQ(e.source, "Pixmora.Gif");
            EXPECT_EQ(e.scode, c.expectedCode) << c.expected;
        }
    }

    // Called on the method table: a getter that leaves no error info never
    // lends the failure a stale description, and no Image at all is refused.
    ole::ComPtr<IGif> direct = ole::ComPtr<IDispatch>(gif.get()).as<IGif>();
    std::int32_t index = -1;
    VARIANT out;
    ASSERT_EQ(direct->GetGif(&out), E_UNEXPECTED);  // leaves "Brak danych ..." as the thread's error
    ole::ComPtr<IImage> silent = FakeImage::make(FakeImage::Mode::FailsSilently);
    EXPECT_EQ(direct->AddImageFrame(silent.get(), 1000, &index), E_FAIL);
    EXPECT_EQ(errorText(), "Image error 80004005");
    EXPECT_EQ(direct->AddImageFrame(nullptr, 1000, &index), E_UNEXPECTED);
    EXPECT_EQ(errorText(), "No Image object given");

    // Nothing was added by the failures.
    Object img("Pixmora.Image");
    img.put("Width", {V(3)});
    img.put("Height", {V(3)});
    EXPECT_EQ(gif.getInt("AddImageFrame", {image(img)}), 0);
}
