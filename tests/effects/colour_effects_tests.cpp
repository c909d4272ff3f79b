/*
 * Checks the colour effects as plain arithmetic on small pictures. Each case makes its pixels,
 * hands the raster view to one effect and compares the bytes with values worked out by hand. Most
 * effects change the raster they are given, while posterize and solorize read one raster and write
 * another, so their tests hold two. Rounding, clamping and extreme amounts get their own rows. The
 * last test ties a large picture to one-pixel pictures, which makes the small cases count for the
 * large ones too.
 */
#include <gtest/gtest.h>

#include <climits>

#include "effects/ColourEffects.h"
#include "tests/effects/Fixtures.h"

namespace effects {
namespace {

using namespace effects::test;

// One channel value in, one out, with the three channels treated alike.
struct ChannelCase {
    // Printed when a case fails, since the function pointer would say nothing to the reader.
    const char* what;
    void (*apply)(const Raster24&, std::int32_t);
    std::int32_t amount;
    // Gray level before and after; the test uses it for all three channels at once.
    int in, out;
};

class PerChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(PerChannel, MapsEveryChannel) {
    const ChannelCase& c = GetParam();
    // Two by two, so the step from one pixel to the next and from one row to the next is exercised
    // as well.
    Pixels24 p = filled(2, 2, gray(c.in));
    c.apply(p.view(), c.amount);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(at(p, x, y), gray(c.out)) << c.what << " " << c.in;
}

// Contrast moves a value away from the pivot 127 by its distance times amount div 255: 200 is 73
// above and would reach 273, cut to 255. Darkness takes off a share of the value itself, lightness
// adds a share of the distance to 255: 77 gains 178 at full amount.
INSTANTIATE_TEST_SUITE_P(
    ColourEffects, PerChannel,
    ::testing::Values(
        ChannelCase{"contrast", contrast, 255, 0, 0}, ChannelCase{"contrast", contrast, 255, 200, 255},
        ChannelCase{"contrast", contrast, 255, 127, 127}, ChannelCase{"contrast", contrast, 255, 128, 129},
        ChannelCase{"contrast", contrast, 255, 100, 73},  // 100 − 27
        ChannelCase{"contrast", contrast, -255, 0, 127},   // pulled to the pivot
        ChannelCase{"contrast", contrast, -255, 255, 127},
        ChannelCase{"darkness", darkness, 255, 200, 0}, ChannelCase{"darkness", darkness, 0, 200, 200},
        ChannelCase{"darkness", darkness, 10, 200, 193},  // 200 − 2000 div 255
        ChannelCase{"darkness", darkness, -255, 100, 200}, ChannelCase{"darkness", darkness, -255, 200, 255},
        // Huge amounts saturate instead of wrapping around in 32 bits.
        ChannelCase{"darkness", darkness, INT_MAX, 100, 0}, ChannelCase{"darkness", darkness, INT_MIN, 100, 255},
        ChannelCase{"contrast", contrast, INT_MAX, 100, 0}, ChannelCase{"contrast", contrast, INT_MAX, 200, 255},
        ChannelCase{"lightness", lightness, 255, 0, 255}, ChannelCase{"lightness", lightness, 255, 77, 255},
        ChannelCase{"lightness", lightness, 10, 0, 10}, ChannelCase{"lightness", lightness, -255, 100, 0},
        ChannelCase{"lightness", lightness, INT_MAX, 1, 255}));

// The average of 10, 20 and 60 is 30, and each channel becomes 30 plus its distance times amount
// div 255. At 510 the distances double: −20 becomes −40 and is clamped to 0, −10 gives 10 and 30
// gives 90.
TEST(Saturation, PullsAndPushesFromThePlainAverage) {
    struct Case {
        std::int32_t amount;
        Px in, out;
    } cases[] = {
        {0, px(10, 20, 60), px(30, 30, 30)},
        {255, px(10, 20, 60), px(10, 20, 60)},
        {10, px(10, 20, 60), px(30, 30, 31)},    // (−20·10) div 255 = 0, (30·10) div 255 = 1
        {510, px(10, 20, 60), px(0, 10, 90)},    // pushed twice as far, clamped at 0
        {INT_MAX, px(10, 20, 60), px(0, 0, 255)},
    };
    for (const Case& c : cases) {
        Pixels24 p = picture(1, 1, {c.in});
        saturation(p.view(), c.amount);
        EXPECT_EQ(at(p, 0, 0), c.out) << c.amount;
    }
}

TEST(Invert, TwiceRestores) {
    // A row of 37 pixels has 111 bytes, not a multiple of 4 or 8, so a loop working in blocks must
    // also finish the tail.
    Pixels24 p = noise(37, 5, 1);
    const auto before = bytesOf(p);
    invert(p.view());
    // Checked between the two calls because an effect that does nothing would also restore the
    // picture. The first collected byte is the blue of the top left pixel.
    EXPECT_EQ(at(p, 0, 0)[0], std::uint8_t(255 - before[0]));
    invert(p.view());
    EXPECT_EQ(bytesOf(p), before);
}

TEST(Grayscale, WeightsTheChannels) {
    struct Case {
        Px in;
        int out;
    } cases[] = {
        {px(255, 255, 255), 255}, {px(0, 0, 0), 0},
        {px(0, 255, 0), 150},   // 150.45
        {px(255, 0, 0), 28},    // 28.05
        {px(10, 20, 30), 22},   // 9 + 11.8 + 1.1 = 21.9
    };
    for (const Case& c : cases) {
        Pixels24 p = picture(1, 1, {c.in});
        grayscale(p.view());
        EXPECT_EQ(at(p, 0, 0), gray(c.out));
    }
    // The three weights add up to one, so every gray must come out as itself; a slip in rounding
    // would shift some levels by one.
    for (int v = 0; v < 256; ++v) {
        Pixels24 p = filled(1, 1, gray(v));
        grayscale(p.view());
        EXPECT_EQ(at(p, 0, 0), gray(v));
    }
}

TEST(KeepChannel, KeepsOneScaledChannel) {
    struct Case {
        Channel channel;
        long double factor;
        Px out;
    } cases[] = {
        {Channel::Red, 1.0L, px(0, 0, 200)},
        {Channel::Red, 10 / 256.0L, px(0, 0, 8)},      // 7.8125
        {Channel::Green, 255 / 256.0L, px(0, 100, 0)},  // 99.6
        {Channel::Blue, 0.5L, px(50, 0, 0)},
        {Channel::Blue, 3 / 256.0L, px(1, 0, 0)},       // 1.17
        {Channel::Red, 2.0L, px(0, 0, 255)},            // 400 saturates
        {Channel::Red, -1.0L, px(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Pixels24 p = picture(1, 1, {px(100, 100, 200)});
        keepChannel(p.view(), c.channel, c.factor);
        EXPECT_EQ(at(p, 0, 0), c.out) << int(c.channel) << " " << double(c.factor);
    }
}

TEST(KeepChannel, RoundsHalvesToEven) {
    // 1 × 128 / 256 = 0.5 → 0; 3 × 128 / 256 = 1.5 → 2.
    Pixels24 p = picture(2, 1, {px(0, 0, 1), px(0, 0, 3)});
    keepChannel(p.view(), Channel::Red, 0.5L);
    EXPECT_EQ(at(p, 0, 0), px(0, 0, 0));
    EXPECT_EQ(at(p, 1, 0), px(0, 0, 2));
}

// The value is divided by the step, rounded with halves to even and multiplied back. With 64, 32
// is 0.5 steps and gives 0, 96 is 1.5 and gives 128, 160 is 2.5 and gives 128, and 255 goes to 256
// and is cut to 255.
TEST(Posterize, RoundsToTheNearestMultiple) {
    struct Case {
        std::int32_t step;
        int in, out;
    } cases[] = {
        {64, 0, 0}, {64, 31, 0}, {64, 32, 0}, {64, 96, 128}, {64, 255, 255}, {64, 160, 128},
        {10, 25, 20}, {10, 35, 40}, {10, 255, 255},
        {-64, 96, 128},          // a negative step gives the same levels
        {1, 77, 77}, {300, 200, 255}, {600, 200, 0},
        {0, 77, 77},             // no step: a copy
    };
    for (const Case& c : cases) {
        // The target starts at gray 1, a level no case expects, so a target left unwritten fails,
        // even in the row without a step.
        Pixels24 src = filled(1, 1, gray(c.in)), dst = filled(1, 1, gray(1));
        posterize(src.view(), dst.view(), c.step);
        EXPECT_EQ(at(dst, 0, 0), gray(c.out)) << c.step << " " << c.in;
        EXPECT_EQ(at(src, 0, 0), gray(c.in));
    }
}

// The comparison is strict: with an average of 20, threshold 20 keeps the pixel and 19 inverts it.
// The ends 255 and −1 keep and invert every possible pixel.
TEST(Solorize, InvertsPixelsAboveTheThreshold) {
    const Px a = px(10, 20, 30);  // average 20
    struct Case {
        std::int32_t threshold;
        Px out;
    } cases[] = {{255, a}, {-1, px(245, 235, 225)}, {20, a}, {19, px(245, 235, 225)}};
    for (const Case& c : cases) {
        Pixels24 src = picture(1, 1, {a}), dst(1, 1);
        solorize(src.view(), dst.view(), c.threshold);
        EXPECT_EQ(at(dst, 0, 0), c.out) << c.threshold;
    }
}

TEST(ColourEffects, EmptyRasterIsLeftAlone) {
    Pixels24 empty(0, 0);
    contrast(empty.view(), 10);
    grayscale(empty.view());
    posterize(empty.view(), empty.view(), 0);
    SUCCEED();
}

TEST(ColourEffects, LargePicturesGiveTheSameBytesOnEveryCore) {
    // Big enough to be split over threads; row padding included (width 1001).
    Pixels24 p = noise(1001, 700, 7);
    // Saturation overwrites its raster, so the original colours have to be saved before the call.
    Pixels24 q = Pixels24::copyOf(p.view());
    saturation(p.view(), 300);
    // Samples 8 rows and 13 columns. A one-pixel picture has nothing to divide, so its result
    // serves as the reference for pixels from any part of the large one.
    for (int y = 0; y < 700; y += 99)
        for (int x = 0; x < 1001; x += 77) {
            Pixels24 one = picture(1, 1, {at(q, x, y)});
            saturation(one.view(), 300);
            ASSERT_EQ(at(p, x, y), at(one, 0, 0));
        }
}

}  // namespace
}  // namespace effects
