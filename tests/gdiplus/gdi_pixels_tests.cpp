// The GDI object's locked pixels: LockBits and UnlockBits with their
// statuses, and every adjustment checked against a computation of its own
// here, pixel by pixel, on a small random picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "GdiFixture.h"

using namespace gditest;
using pixtest::failure;

namespace {

// Takes a long long so that large products arrive whole and are cut to 0..255 only here, at the
// end.
int clampByte(long long v) { return int(std::clamp<long long>(v, 0, 255)); }

// What one adjustment does to a whole picture, written out plainly.
using Expected = std::function<void(Picture&)>;

// For adjustments where each channel's result depends on that channel's value alone. Those that
// need the whole pixel, such as its mean, go through perPixel.
Expected perByte(std::function<int(int)> f) {
    return [f](Picture& p) {
        for (Bgr& px : p.pixels) px = {f(px.b), f(px.g), f(px.r)};
    };
}

Expected perPixel(std::function<Bgr(Bgr)> f) {
    return [f](Picture& p) {
        for (Bgr& px : p.pixels) px = f(px);
    };
}

// One channel of the usual HSL to RGB conversion, with t in turns of the colour circle. Callers
// pass a hue within a third of 0..1, so a single wrap is enough. Over the circle the value rises
// from p to q, stays at q, falls back and stays at p.
double hueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

// Only the pixel's lightness survives; hue and saturation are fixed. For {102, 102, 102}, L = 0.4,
// q = 0.5255 and p = 0.2745. Blue, at H + 1/3 = 0.804, gets p = 70; green, at 0.471, gets q = 134;
// red, at 0.137, lies on the rising part and gets 123.
Bgr sepiaOf(Bgr px) {
    const double r = px.r / 255.0, g = px.g / 255.0, b = px.b / 255.0;
    const double L = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
    const double H = 120.0 / 255.0, S = 80.0 / 255.0;
    const double q = L <= 0.5 ? L * (1 + S) : L + S - L * S, p = 2 * L - q;
    auto ch = [&](double t) { return int(std::nearbyint(255 * hueChannel(p, q, t))); };
    return {ch(H + 1.0 / 3.0), ch(H), ch(H - 1.0 / 3.0)};
}

struct Case {
    std::string member;
    std::vector<V> args;
    Expected expected;
};

// The list serves two purposes: each case is compared with its expected picture, and all of them
// are run with nothing locked to show that they then do nothing. A new adjustment added here gets
// both checks.
std::vector<Case> cases() {
    auto contrast = [](long long amount) {
        return perByte([amount](int c) {
            // Pushes each value away from 127 by its distance times amount / 255. With 200, the
            // value 200 moves by 73 * 200 / 255 = 57 and is cut to 255. The product is a long
            // long: 128 * 100000000 would overflow an int.
            const long long d = std::abs(127 - c) * amount / 255;
            return clampByte(c > 127 ? c + d : c - d);
        });
    };
    // Scales each channel's distance from the pixel's mean: 255 keeps the pixel, 0 gives plain
    // grey, and a negative amount crosses to the other side of the mean. With -60, the 200 in
    // {200, 100, 3} becomes 101 - 23 = 78.
    auto saturation = [](long long amount) {
        return perPixel([amount](Bgr p) {
            const int m = (p.b + p.g + p.r) / 3;
            auto s = [&](int c) { return clampByte(m + (c - m) * amount / 255); };
            return Bgr{s(p.b), s(p.g), s(p.r)};
        });
    };
    // Takes off a share of the value itself, and lightness below adds a share of what is missing
    // to 255. Negative amounts work the other way; division truncates towards zero, so
    // Darkness(-70) turns 200 into 200 + 54 = 254.
    auto darkness = [](long long a) { return perByte([a](int c) { return clampByte(c - c * a / 255); }); };
    auto lightness = [](long long a) { return perByte([a](int c) { return clampByte(c + (255 - c) * a / 255); }); };
    auto solorize = [](int a) {
        // Strictly greater: a pixel whose mean equals the threshold stays. With -1 even black
        // passes, so the whole picture is inverted.
        return perPixel([a](Bgr p) { return (p.b + p.g + p.r) / 3 > a ? Bgr{255 - p.b, 255 - p.g, 255 - p.r} : p; });
    };
    auto posterize = [](int a) {
        // A step of 0 counts as 1, which changes nothing and avoids dividing by zero. Multiples
        // above the range are capped: at step 64, 255 rounds to 4 * 64 = 256 and gives 255.
        const int step = a == 0 ? 1 : a;
        return perByte([step](int c) { return std::min(255, int(std::nearbyint(double(c) / step)) * step); });
    };
    auto mosaic = [](int size) {
        return [size](Picture& p) {
            if (size <= 1) return;
            const Picture before = p;
            // Dividing and multiplying back drops the remainder, so every pixel takes the top left
            // one of its square: at size 4, column 6 reads column 4.
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) p.at(x, y) = before.at(x / size * size, y / size * size);
        };
    };
    // Half the difference from the pixel three to the right and one down, centred on grey: an even
    // area gives (c + 255 - c) / 2 = 127. The last row and the last three columns have no such
    // neighbour and stay unchanged.
    Expected emboss = [](Picture& p) {
        const Picture before = p;
        for (int y = 0; y + 1 < p.height; ++y)
            for (int x = 0; x + 3 < p.width; ++x) {
                const Bgr c = before.at(x, y), n = before.at(x + 3, y + 1);
                p.at(x, y) = {(c.b + 255 - n.b) / 2, (c.g + 255 - n.g) / 2, (c.r + 255 - n.r) / 2};
            }
    };
    Expected grayscale = perPixel([](Bgr p) {
        // The weights add up to one, so greys stay themselves. Pure green gives 150.45 and so 150,
        // pure blue 28.05 and so 28.
        const int g = int(std::nearbyint(0.3L * p.r + 0.59L * p.g + 0.11L * p.b));
        return Bgr{g, g, g};
    });
    return {
        {"Grayscale", {}, grayscale},
        {"Brightness", {V(40)}, perByte([](int c) { return clampByte(c + 40); })},
        {"Brightness", {V(-300)}, perByte([](int) { return 0; })},
        {"Brightness", {V(0)}, perByte([](int c) { return c; })},
        {"Contrast", {V(200)}, contrast(200)},
        {"Contrast", {V(-100)}, contrast(-100)},
        {"Contrast", {V(100000000)}, contrast(100000000)},  // overshoots, never wraps
        {"Saturation", {V(0)}, saturation(0)},
        {"Saturation", {V(100)}, saturation(100)},
        {"Saturation", {V(-60)}, saturation(-60)},
        {"Saturation", {V(600)}, saturation(600)},
        {"Darkness", {V(100)}, darkness(100)},
        {"Darkness", {V(-70)}, darkness(-70)},
        {"Lightness", {V(100)}, lightness(100)},
        {"Lightness", {V(-70)}, lightness(-70)},
        {"Invert", {}, perByte([](int c) { return 255 - c; })},
        {"Solorize", {V(127)}, solorize(127)},
        {"Solorize", {V(-1)}, solorize(-1)},
        {"Posterize", {V(64)}, posterize(64)},
        {"Posterize", {V(7)}, posterize(7)},
        {"Posterize", {V(-30)}, posterize(30)},
        {"Posterize", {V(0)}, posterize(0)},
        {"Mosaic", {V(2)}, mosaic(2)},
        {"Mosaic", {V(4)}, mosaic(4)},
        {"Mosaic", {V(1)}, mosaic(1)},
        {"Emboss", {}, emboss},
        {"Sepia", {}, perPixel(sepiaOf)},
    };
}

// Passes no argument or the first one; a second argument in a Case would not reach the object.
void invoke(Object& gdi, const Case& c) {
    switch (c.args.size()) {
        case 0: gdi.call(c.member.c_str()); break;
        default: gdi.call(c.member.c_str(), {c.args[0]}); break;
    }
}

TEST(GdiAdjust, EveryAdjustmentAsComputedPixelByPixel) {
    // 11 x 7 is no multiple of the mosaic sizes 2 and 4, so squares cut off at the right and
    // bottom edges are covered too.
    const Picture source = randomPicture(11, 7, 12);
    Object gdi("Pixmora.GDI");
    for (const Case& c : cases()) {
        load(gdi, source);
        ASSERT_EQ(gdi.getInt("LockBits"), 0);
        invoke(gdi, c);
        // The picture is read only after unlocking, when the adjusted pixels must be back in the
        // image.
        ASSERT_EQ(gdi.getInt("UnlockBits"), 0);
        Picture expected = source;
        c.expected(expected);
        const Picture got = read(gdi);
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x) {
                const Bgr e = expected.at(x, y), g = got.at(x, y);
                ASSERT_EQ(g, e) << c.member << (c.args.empty() ? "" : "(" + std::to_string(c.args[0].changedTo(VT_I4).get()->lVal) + ")")
                                << " at " << x << "," << y << ": got " << g.b << " " << g.g << " " << g.r << ", expected "
                                << e.b << " " << e.g << " " << e.r;
            }
    }
}

// Single pixels with the values worked out by hand.
TEST(GdiAdjust, WorkedValues) {
    struct Worked {
        const char* member;
        int amount;  // -999: no argument
        Bgr in, out;
    };
    // Pixels are blue, green, red. Contrast 255 doubles the distance from 127: 200 goes to 273 and
    // is cut to 255, 100 goes to 73, and 127 has no distance to double. Posterize 64 takes 100 /
    // 64 = 1.56 to 2 and so to 128, and 31 / 64 = 0.48 to 0.
    const Worked worked[] = {
        {"Contrast", 255, {200, 100, 127}, {255, 73, 127}},
        {"Contrast", 0, {200, 100, 3}, {200, 100, 3}},
        {"Posterize", 64, {255, 100, 31}, {255, 128, 0}},
        {"Posterize", 1, {255, 100, 31}, {255, 100, 31}},
        {"Sepia", -999, {102, 102, 102}, {70, 134, 123}},
        {"Sepia", -999, {255, 255, 255}, {255, 255, 255}},
        {"Sepia", -999, {0, 0, 0}, {0, 0, 0}},
        {"Grayscale", -999, {0, 255, 0}, {150, 150, 150}},
        {"Grayscale", -999, {255, 0, 0}, {28, 28, 28}},
        {"Grayscale", -999, {255, 255, 255}, {255, 255, 255}},
        {"Darkness", 255, {200, 100, 3}, {0, 0, 0}},
        {"Lightness", 255, {200, 100, 3}, {255, 255, 255}},
        {"Saturation", 255, {200, 100, 3}, {200, 100, 3}},
        {"Saturation", 0, {200, 100, 3}, {101, 101, 101}},
        {"Solorize", 127, {128, 128, 128}, {127, 127, 127}},
        {"Solorize", 127, {127, 128, 128}, {127, 128, 128}},  // mean 127.67 rounds down
        {"Brightness", 255, {200, 100, 3}, {255, 255, 255}},
        {"Brightness", -100, {200, 100, 3}, {100, 0, 0}},
    };
    Object gdi("Pixmora.GDI");
    for (const Worked& w : worked) {
        Picture one{1, 1, {w.in}};
        load(gdi, one);
        ASSERT_EQ(gdi.getInt("LockBits"), 0);
        if (w.amount == -999)
            gdi.call(w.member);
        else
            gdi.call(w.member, {V(w.amount)});
        ASSERT_EQ(gdi.getInt("UnlockBits"), 0);
        EXPECT_EQ(read(gdi).at(0, 0), w.out) << w.member << "(" << w.amount << ") of " << w.in.b << " " << w.in.g << " " << w.in.r;
    }
}

TEST(GdiAdjust, MosaicOfTwoOnThreeByThreeAndEmbossOnSmallRegions) {
    const Picture source = randomPicture(3, 3, 5);
    Object gdi("Pixmora.GDI");
    load(gdi, source);
    gdi.getInt("LockBits");
    gdi.call("Mosaic", {V(2)});
    gdi.getInt("UnlockBits");
    const Picture m = read(gdi);
    // Squares of 2 x 2, 1 x 2, 2 x 1 and 1 x 1.
    for (auto [x, y, fx, fy] : {std::array{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 2, 0}, {2, 1, 2, 0}, {0, 2, 0, 2},
                                {1, 2, 0, 2}, {2, 2, 2, 2}})
        EXPECT_EQ(m.at(x, y), source.at(fx, fy)) << x << "," << y;

    // Three columns leave no pixel with a neighbour three to the right, and one row leaves none
    // with a row below, so Emboss must return both pictures unchanged.
    for (auto [w, h] : {std::pair{3, 5}, {6, 1}}) {
        const Picture small = randomPicture(w, h, 9);
        load(gdi, small);
        gdi.getInt("LockBits");
        gdi.call("Emboss");
        gdi.getInt("UnlockBits");
        EXPECT_EQ(read(gdi).pixels, small.pixels) << w << "x" << h;
    }
}

TEST(GdiLock, ARegionOfTheImageAndTheStatusesOfTheLibrary) {
    const Picture source = randomPicture(100, 50, 3);
    Object gdi("Pixmora.GDI");
    load(gdi, source);
    EXPECT_EQ(gdi.getInt("LockBits", {V(10), V(10)}), 0);  // 90 x 40
    // 8 is GDI+'s WrongState. The refused call must leave the first region locked, because the
    // Invert that follows is expected to work on exactly that one.
    EXPECT_EQ(gdi.getInt("LockBits"), 8);                  // locked already
    gdi.call("Invert");
    EXPECT_EQ(gdi.getInt("UnlockBits"), 0);
    EXPECT_EQ(gdi.getInt("UnlockBits"), 8);  // nothing locked
    // If this still reached the old region it would undo the first Invert there, and the
    // comparison below would fail.
    gdi.call("Invert");                      // changes nothing now
    const Picture got = read(gdi);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const Bgr s = source.at(x, y);
            const Bgr e = x >= 10 && y >= 10 ? Bgr{255 - s.b, 255 - s.g, 255 - s.r} : s;
            ASSERT_EQ(got.at(x, y), e) << x << "," << y;
        }

    struct Bad {
        int x, y, w, h;
    };
    // 2 is GDI+'s InvalidParameter. 96 + 5 passes the width by one, and from column 100 the rest
    // is 0 wide. The extreme values would wrap in 32 bits, as 2147483647 + 1 does, and could then
    // look like a rectangle inside the image.
    for (const Bad& b : {Bad{-1, 0, 5, 5}, {0, -1, 5, 5}, {96, 0, 5, 5}, {0, 46, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, -3},
                         {100, 0, -1, -1}, {2147483647, 0, 1, 1}, {-2147483647 - 1, 0, -1, -1}, {0, -2147483647 - 1, 5, -1}})
        EXPECT_EQ(gdi.getInt("LockBits", {V(b.x), V(b.y), V(b.w), V(b.h)}), 2) << b.x << "," << b.y << " " << b.w << "x" << b.h;
    // Still nothing locked: none of the refused rectangles left a region behind.
    EXPECT_EQ(gdi.getInt("UnlockBits"), 8);
}

TEST(GdiLock, WithNothingLockedAdjustmentsChangeNothing) {
    const Picture source = randomPicture(7, 5, 6);
    Object gdi("Pixmora.GDI");
    load(gdi, source);
    for (const Case& c : cases()) invoke(gdi, c);
    gdi.getInt("LockBits");
    gdi.getInt("UnlockBits");
    // Repeated because UnlockBits must forget the region; the first round only covers an object
    // that never had one.
    for (const Case& c : cases()) invoke(gdi, c);  // after UnlockBits as before LockBits
    EXPECT_EQ(read(gdi).pixels, source.pixels);
}

TEST(GdiLock, InvertTwiceGivesThePictureBackAndLockingAloneChangesNothing) {
    const Picture source = randomPicture(9, 6, 4);
    Object gdi("Pixmora.GDI");
    load(gdi, source);
    gdi.getInt("LockBits");
    gdi.call("Invert");
    // Both calls fall within one lock, so the second must work on the result of the first: 255 -
    // (255 - c) = c.
    gdi.call("Invert");
    gdi.getInt("UnlockBits");
    EXPECT_EQ(read(gdi).pixels, source.pixels);
    gdi.getInt("LockBits", {V(2), V(1), V(3), V(3)});
    gdi.getInt("UnlockBits");
    EXPECT_EQ(read(gdi).pixels, source.pixels);
}

TEST(GdiLock, AReplacedImageTakesItsLockedRegionWithIt) {
    Object gdi("Pixmora.GDI");
    gdi.call("Create", {V(40), V(30)});
    EXPECT_EQ(gdi.getInt("LockBits"), 0);
    gdi.call("Create", {V(8), V(8)});  // the region went with the first image
    // The new image is black, so an Invert that still had a region to work on would show as white
    // at (7, 7).
    gdi.call("Invert");
    gdi.call("Sepia");
    EXPECT_EQ(gdi.getInt("UnlockBits"), 8);
    EXPECT_EQ(read(gdi).at(7, 7), (Bgr{0, 0, 0}));
    EXPECT_EQ(gdi.getInt("LockBits"), 0);
    // Unlike RotateFlip, Resize goes ahead on a locked image, and the region is dropped with the
    // picture it replaces. Lightness 255 would otherwise turn the black pixels white.
    gdi.call("Resize", {V(4), V(4)});
    gdi.call("Lightness", {V(255)});
    EXPECT_EQ(gdi.getInt("UnlockBits"), 8);
    EXPECT_EQ(read(gdi).at(3, 3), (Bgr{0, 0, 0}));
}

TEST(GdiLock, EmptyImageOrNoImage) {
    Object gdi("Pixmora.GDI");
    EXPECT_EQ(failure([&] { gdi.call("LockBits"); }), "No image");
    EXPECT_EQ(failure([&] { gdi.call("UnlockBits"); }), "No image");
    gdi.call("Invert");  // nothing locked: nothing to do
    gdi.call("Create", {V(0), V(0)});
    EXPECT_EQ(gdi.getInt("LockBits"), 2);
    // The empty image answers 2 here, where an unlocked image with pixels answers 8; with no image
    // at all both calls fail with an error and give no status.
    EXPECT_EQ(gdi.getInt("UnlockBits"), 2);
}

}  // namespace
