// The imaging library's locked buffers, scaling and turning, on bitmaps made
// in the test: what the GDI object's members cannot show through a script.
#include <gtest/gtest.h>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/ImageLock.h"
#include "platform/imaging/ImageScaling.h"

using namespace imaging;

namespace {

TEST(ImagingLock, TheBufferCarriesNoAlphaAndWritingBackKeepsEachPixelsOwn) {
    GpBitmap image(3, 2, PixelFormat32bppARGB);
    // Alpha is x * 80, so the columns hold 0x00, 0x50 and 0xA0, and the colour is 0x102030 in the
    // upper row and 0x204060 in the lower. Different alphas are needed to see that each pixel
    // keeps its own.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.setPixel(x, y, std::uint32_t(x * 80) << 24 | 0x102030u * unsigned(y + 1));
    BitmapData data;
    ASSERT_EQ(lockBits(image, {1, 0, 2, 2}, ImageLockModeRead | ImageLockModeWrite, PixelFormat24bppRGB, data), Ok);
    EXPECT_EQ(data.Width, 2u);
    EXPECT_EQ(data.Height, 2u);
    // Two pixels take 2 * 3 = 6 bytes, rounded up to 8.
    EXPECT_EQ(data.Stride, 8);  // rows padded to four bytes
    auto* row = static_cast<std::uint8_t*>(data.Scan0);
    EXPECT_EQ(row[0], 0x30);  // blue, green, red
    EXPECT_EQ(row[1], 0x20);
    EXPECT_EQ(row[2], 0x10);
    // Stepping by Stride and filling six bytes leaves the two padding bytes of each row alone.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 6; ++i) row[y * data.Stride + i] = 0xEE;
    const GpBitmap copy = image;  // a copy is never locked
    EXPECT_EQ(copy.lock(), nullptr);
    // The refused second lock is handed the same data, which the unlock below still needs for the
    // first lock, so a refusal must leave it as it was.
    EXPECT_EQ(lockBits(image, {0, 0, 1, 1}, ImageLockModeRead, PixelFormat24bppRGB, data), WrongState);
    ASSERT_EQ(unlockBits(image, data), Ok);
    EXPECT_EQ(unlockBits(image, data), WrongState);
    EXPECT_EQ(image.pixel(0, 0), 0x00102030u);  // outside the region
    // The new colour arrives from the buffer, while alpha 0x50 is still the one set for column 1.
    EXPECT_EQ(image.pixel(1, 0), 0x50EEEEEEu);
    EXPECT_EQ(image.pixel(2, 1), 0xA0EEEEEEu);
}

TEST(ImagingLock, ReadOnlyLocksWriteNothingBackAndOtherFormatsAreRefused) {
    GpBitmap image(2, 2, PixelFormat24bppRGB, 0xFF112233);
    BitmapData data;
    EXPECT_EQ(lockBits(image, {0, 0, 2, 2}, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data),
              InvalidParameter);
    // A mode that asks for neither reading nor writing is an error, not an empty lock.
    EXPECT_EQ(lockBits(image, {0, 0, 2, 2}, 0, PixelFormat24bppRGB, data), InvalidParameter);
    ASSERT_EQ(lockBits(image, {0, 0, 2, 2}, ImageLockModeRead, PixelFormat24bppRGB, data), Ok);
    // This changes the blue byte of pixel (0, 0) in the buffer only; without the write flag the
    // unlock drops it.
    static_cast<std::uint8_t*>(data.Scan0)[0] = 0;
    ASSERT_EQ(unlockBits(image, data), Ok);
    EXPECT_EQ(image.pixel(0, 0), 0xFF112233u);
}

TEST(ImagingScaling, TransparentPixelsLendNoColour) {
    GpBitmap source(2, 1, PixelFormat32bppARGB);
    source.setPixel(0, 0, 0x00FF0000);  // transparent red
    source.setPixel(1, 0, 0xFF0000FF);  // blue
    for (auto mode : {InterpolationModeBilinear, InterpolationModeHighQualityBicubic}) {
        // The white target shows through wherever the source is transparent, so a trace of the
        // hidden red would lift red above green.
        GpBitmap target(8, 1, PixelFormat24bppRGB, 0xFFFFFFFF);
        ASSERT_EQ(drawImageRectRect(target, 0, 0, 8, 1, source, 0, 0, 2, 1, mode), Ok);
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t p = target.pixel(x, 0);
            EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF) << x;  // white and blue only: red equals green
            EXPECT_EQ(p >> 24, 0xFFu);
        }
        // The ends are not blended: the left one keeps the target's white and the right one is
        // pure blue.
        EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(target.pixel(7, 0), 0xFF0000FFu);
    }
}

TEST(ImagingScaling, DrawsOnlyInsideTheTargetAndRefusesSourcesOutsideWhenScaling) {
    GpBitmap source(4, 4, PixelFormat24bppRGB, 0xFF00FF00);
    GpBitmap target(6, 6, PixelFormat24bppRGB, 0xFF000000);
    // The rectangle spans columns 3 to 10 and rows -2 to 5, which the 6 by 6 target cuts to
    // columns 3 to 5 and rows 0 to 5.
    EXPECT_EQ(drawImageRectRect(target, 3, -2, 8, 8, source, 0, 0, 4, 4, InterpolationModeBicubic), Ok);
    EXPECT_EQ(target.pixel(2, 0), 0xFF000000u);
    EXPECT_EQ(target.pixel(3, 0), 0xFF00FF00u);
    EXPECT_EQ(target.pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(target.pixel(3, 5), 0xFF00FF00u);
    // Four columns from column 2 would end at 6, past the source's width of 4.
    EXPECT_EQ(drawImageRectRect(target, 0, 0, 8, 8, source, 2, 0, 4, 4, InterpolationModeBicubic), InvalidParameter);
    EXPECT_EQ(drawImageRectRect(target, 0, 0, 8, 8, GpBitmap(), 0, 0, 4, 4, InterpolationModeBicubic), InvalidParameter);
    // Drawn far outside, or from a huge rectangle onto a small one: nothing breaks.
    EXPECT_EQ(drawImageRectRect(target, 2000000000, 0, 2000000000, 5, source, 0, 0, 4, 4, InterpolationModeBilinear), Ok);
    EXPECT_EQ(drawImageRectRect(target, -5, -5, 1, 1, source, 0, 0, 4, 4, InterpolationModeBilinear), Ok);
}

TEST(ImagingScaling, ThumbnailsAndTurnsKeepTheResolution) {
    GpBitmap source(40, 20, PixelFormat24bppRGB, 0xFF808080);
    // The two resolutions differ so that the swap made by a quarter turn can be seen.
    source.setResolution(300, 150);
    GpBitmap thumb;
    ASSERT_EQ(imageThumbnail(source, 4, 2, thumb), Ok);
    EXPECT_EQ(thumb.pixelFormat(), PixelFormat32bppARGB);
    EXPECT_EQ(thumb.pixel(3, 1), 0xFF808080u);
    EXPECT_EQ(thumb.horizontalResolution(), 300);
    EXPECT_EQ(imageThumbnail(source, 0, 2, thumb), InvalidParameter);
    // The failed call also empties the thumbnail left by the earlier success.
    EXPECT_TRUE(thumb.empty());
    ASSERT_EQ(rotateFlip(source, Rotate90FlipNone), Ok);
    EXPECT_EQ(source.width(), 20);
    EXPECT_EQ(source.horizontalResolution(), 150);
    EXPECT_EQ(source.verticalResolution(), 300);
    // The turn and flip types run from 0 to 7, so 8 is the first invalid one.
    EXPECT_EQ(rotateFlip(source, 8), InvalidParameter);
}

}  // namespace
