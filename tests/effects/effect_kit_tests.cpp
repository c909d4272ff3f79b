/*
 * Drives the effects by name on whole bitmaps, from matching the name to the pixel format and size
 * left behind. Most tests build a device bitmap from a colour function, apply an effect to a copy
 * and read the pixels back. Effects that use chance draw from one generator shared by the process,
 * so tests that depend on it set its state first. The resize tests hold two routes to the same
 * picture against each other, byte by byte. The last test runs many effects over extreme
 * parameters and tiny or empty bitmaps.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "effects/EffectKit.h"
#include "effects/Random.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/Error.h"

namespace effects {
namespace {

using gdi::PixelFormat;
using gdi::TBitmap;
using gdi::TColor;

// A TColor keeps red in the lowest byte and blue in the third, so rgb(255, 0, 0) is plain 255. The
// shifts bind tighter than the bars and need no brackets.
constexpr TColor rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }

// A device bitmap (the Image raster's usual form) with a colour per pixel.
TBitmap device(int w, int h, TColor (*colour)(int x, int y)) {
    // The colour comes in as a plain function pointer, so the lambdas passed here cannot capture
    // anything.
    TBitmap b;
    b.assignDevice(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, colour(x, y));
    return b;
}

// The factors 7 and 5 are odd, so red and green each run through 256 values before repeating, and
// neighbouring pixels differ in every channel.
TColor labels(int x, int y) { return rgb(x * 7 & 255, y * 5 & 255, (x + y) & 255); }

// Compares colours alone. Two bitmaps of different formats can be equal here, which is why the
// tests ask for pixelFormat() separately.
std::vector<TColor> pixelsOf(const TBitmap& b) {
    std::vector<TColor> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) out.push_back(b.pixel(x, y));
    return out;
}

TEST(EffectNames, MatchExactlyInAnyCase) {
    const TBitmap orig = device(6, 4, labels);
    TBitmap lower = orig, mixed = orig;
    applyEffect(lower, "invert", 10, 0);
    applyEffect(mixed, "InVeRT", 10, 0);
    EXPECT_EQ(pixelsOf(mixed), pixelsOf(lower));
    // XOR with 0xFFFFFF turns each channel v into 255 − v without carrying into the next one.
    EXPECT_EQ(lower.pixel(1, 1), 0xFFFFFF ^ orig.pixel(1, 1));
    EXPECT_EQ(lower.pixelFormat(), PixelFormat::Bits24);
    // Near misses: blanks are not trimmed, and neither "inverse" nor "turnleftx" may match through
    // a shared beginning. An unknown name is no error and leaves the bitmap as it was.
    for (const char* name : {" invert", "invert ", "inverse", "", "INVERT\t", "turnleftx"}) {
        TBitmap b = orig;
        applyEffect(b, name, 10, 0);
        EXPECT_EQ(pixelsOf(b), pixelsOf(orig)) << name;
        EXPECT_EQ(b.pixelFormat(), PixelFormat::Device) << name;  // not even converted
    }
    EXPECT_EQ(effectKey("ÄBC-Xyz"), "Äbc-xyz");  // only ASCII letters are lowered
}

TEST(EffectNames, FormatAfterEachEffect) {
    struct Case {
        const char* name;
        PixelFormat after;
    } cases[] = {{"contrast", PixelFormat::Bits24},   {"mosaic", PixelFormat::Bits24},
                 {"spray", PixelFormat::Device},       {"texturizetile", PixelFormat::Device},
                 {"texturizeoverlap", PixelFormat::Device}, {"maskmandelbrot", PixelFormat::Device},
                 {"wave", PixelFormat::Bits24},        {"maskoval", PixelFormat::Bits24},
                 {"posterize", PixelFormat::Bits24},   {"turnright", PixelFormat::Bits24}};
    // Every case starts from a device bitmap, so Bits24 afterwards shows that the effect converted
    // it and Device that it kept or restored the form.
    for (const Case& c : cases) {
        TBitmap b = device(8, 6, labels);
        applyEffect(b, c.name, 10, 0);
        EXPECT_EQ(b.pixelFormat(), c.after) << c.name;
    }
}

TEST(Turns, TurnIsTurnLeftAndSizesSwap) {
    // The sides differ, so a turn that forgot to swap them would show in the size.
    const TBitmap orig = device(30, 20, labels);
    TBitmap a = orig, b = orig, c = orig;
    applyEffect(a, "turn", 10, 0);
    applyEffect(b, "turnleft", 10, 0);
    applyEffect(c, "TurnRight", 10, 0);
    EXPECT_EQ(pixelsOf(a), pixelsOf(b));
    for (const TBitmap* t : {&a, &c}) {
        EXPECT_EQ(t->width(), 20);
        EXPECT_EQ(t->height(), 30);
    }
    // One corner for each direction is enough to tell them apart: turning the wrong way would put
    // another corner of the picture there.
    EXPECT_EQ(a.pixel(0, 0), orig.pixel(29, 0));   // turned left: the top row's end comes first
    EXPECT_EQ(c.pixel(19, 0), orig.pixel(0, 0));   // turned right: the top row becomes the right column
}

TEST(Effects, ParametersReachTheRoutines) {
    // Keep red with the default Param1 = 10 scales red by 10/256.
    TBitmap red = device(2, 1, [](int, int) { return rgb(200, 90, 80); });
    applyEffect(red, "keepred", 10, 0);
    EXPECT_EQ(red.pixel(0, 0), rgb(8, 0, 0));  // 7.8125
    // Posterize works from a copy: each pixel is its own source.
    TBitmap poster = device(2, 1, [](int x, int) { return x ? rgb(96, 96, 96) : rgb(31, 32, 160); });
    applyEffect(poster, "posterize", 64, 0);
    // Red 31 is under half a step of 64 and gives 0, green 32 is exactly half and goes to the even
    // level 0, blue 160 is 2.5 steps and gives 128.
    EXPECT_EQ(poster.pixel(0, 0), rgb(0, 0, 128));
    EXPECT_EQ(poster.pixel(1, 0), rgb(128, 128, 128));
    // The Mandelbrot mask ignores Param1.
    TBitmap m1 = device(65, 50, labels), m2 = device(65, 50, labels);
    applyEffect(m1, "maskmandelbrot", 200, 0);
    applyEffect(m2, "maskmandelbrot", 10, 0);
    EXPECT_EQ(pixelsOf(m1), pixelsOf(m2));
    EXPECT_EQ(m1.pixel(0, 0), 0);                  // escapes at once: painted black
    EXPECT_EQ(m1.pixel(40, 25), labels(40, 25));  // c = (0, 0): kept
    // Twist of a single pixel copies it.
    TBitmap one = device(1, 1, labels);
    // The smallest picture puts any centre or radius taken from the size at its extreme, and the
    // pixel must still come through.
    applyEffect(one, "twist", 10, 0);
    EXPECT_EQ(one.pixel(0, 0), labels(0, 0));
}

TEST(MaskOval, PaintsOutsideTheEllipse) {
    // The second value has the high bit set, which marks an index into the system colours instead
    // of a colour. It arrives through the same parameter and must be looked up before painting.
    for (TColor colour : {TColor(255), TColor(0x80000005)}) {  // red; the window colour by index
        TBitmap b = device(100, 100, [](int, int) { return rgb(10, 20, 30); });
        applyEffect(b, "maskoval", colour, 0);
        const TColor painted = colour == 255 ? 255 : 0xFFFFFF;  // system colour 5 is white
        // The four corners lie outside any ellipse that fits the bitmap, so all of them must take
        // the mask colour.
        for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) EXPECT_EQ(b.pixel(x, y), painted);
        EXPECT_EQ(b.pixel(50, 50), rgb(10, 20, 30));
        EXPECT_EQ(b.pixel(50, 0), rgb(10, 20, 30));  // on the outline: kept
    }
}

TEST(Texturize, TilesTheShrunkenPicture) {
    // Left half red, right half blue; the 30 × 30 tile is red in columns 0-14.
    auto halves = [](int x, int) { return x < 50 ? rgb(255, 0, 0) : rgb(0, 0, 255); };
    TBitmap overlap = device(100, 60, halves), tiled = device(100, 60, halves);
    applyEffect(overlap, "texturizeoverlap", 40, 0);  // tiles every 20 pixels
    applyEffect(tiled, "texturizetile", 40, 0);       // every 30
    // The checked columns each lie under a single column of tiles: with tiles 30 wide every 20
    // pixels, column 35 is covered by the one at 20 but not by those at 0 or 40. The results
    // therefore do not depend on which overlapping tile is painted last.
    EXPECT_EQ(overlap.pixel(14, 5), rgb(255, 0, 0));
    EXPECT_EQ(overlap.pixel(15, 5), rgb(0, 0, 255));
    EXPECT_EQ(overlap.pixel(35, 45), rgb(0, 0, 255));  // tile at 20, its column 15
    EXPECT_EQ(tiled.pixel(35, 45), rgb(255, 0, 0));    // tile at 30, its column 5
    EXPECT_EQ(overlap.pixel(94, 59), rgb(255, 0, 0));  // tile at 80, column 14
    // No tile to repeat: unchanged.
    for (auto [limit, w, h] : {std::tuple{0, 100, 60}, {-5, 100, 60}, {10, 1, 60}, {10, 60, 1}}) {
        // The first two cases leave no room for a tile through the limit, the last two through a
        // side of one pixel. Both effects run on the same bitmap in turn, so either one changing
        // it fails the check.
        TBitmap b = device(w, h, labels);
        const auto before = pixelsOf(b);
        applyEffect(b, "texturizetile", limit, 0);
        applyEffect(b, "texturizeoverlap", limit, 0);
        EXPECT_EQ(pixelsOf(b), before) << limit << " " << w << "x" << h;
    }
}

TEST(Spray, KeepsTheFormatAndUsesTheSharedGenerator) {
    // The state belongs to the whole process and carries over from earlier tests. Setting it here
    // makes the scattered pixels predictable.
    Random::shared().setState(0);
    TBitmap b = device(3, 3, labels);
    applyEffect(b, "spray", 5, 0);  // worked example: only (0, 1) takes (1, 1)
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pixel(x, y), x == 0 && y == 1 ? labels(1, 1) : labels(x, y));
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Device);
    // A separate generator started from the same state and moved on 27 steps must end where the
    // shared one did. That is three numbers for each of the nine pixels, so changing how many are
    // drawn would change every later random effect.
    Random expected(0);
    expected.skip(27);
    EXPECT_EQ(Random::shared().state(), expected.state());
}

TEST(Resize, MethodsAndErrors) {
    EXPECT_EQ(filterOfMethod(5), ResampleFilter::Lanczos3);
    EXPECT_EQ(filterOfMethod(0), ResampleFilter::Bell);
    EXPECT_EQ(filterOfMethod(6), ResampleFilter::Mitchell);
    // The method numbers run from 0 to 6; one outside gives an empty result instead of a default
    // filter, so the caller has to test it.
    EXPECT_FALSE(filterOfMethod(7));
    EXPECT_FALSE(filterOfMethod(-1));
    TBitmap empty, dest = device(4, 4, labels);
    try {
        resampleBitmap(empty, dest, ResampleFilter::Box, 10);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Source bitmap too small");
    }
    // The size check has to come before the target is converted to 24 bits, or a failed call would
    // leave a changed format behind.
    EXPECT_EQ(dest.pixelFormat(), PixelFormat::Device);  // nothing changed
    TBitmap src = device(4, 2, [](int x, int) { return rgb(x * 10 + 10, 0, 0); });
    TBitmap small;
    small.assignDevice(1, 1);
    resampleBitmap(src, small, ResampleFilter::Box, 10);
    EXPECT_EQ(small.pixelFormat(), PixelFormat::Bits24);
    // The four columns have red 10, 20, 30 and 40, and the box filter weights them alike: 100 / 4
    // = 25.
    EXPECT_EQ(small.pixel(0, 0), rgb(25, 0, 0));
}

// Everything a resampled picture is made of: layout, attributes, every byte.
std::string pictureOf(const TBitmap& b) {
    // The attributes go in as text before the raw bytes, so two bitmaps that look alike but differ
    // in format, colour table or transparent colour give different strings.
    std::string s = std::to_string(b.width()) + "x" + std::to_string(b.height()) + "/" +
                    std::to_string(int(b.pixelFormat())) + "/" + std::to_string(b.bitsPerPixel()) +
                    (b.isDevice() ? "/device" : "") + (b.os2Header() ? "/os2" : "") + "/transparent " +
                    std::to_string(b.transparentColor()) + "/table " + std::to_string(b.palette().size()) + "/rows ";
    // An empty bitmap has no rows to copy, so its string ends after the attributes.
    if (!b.empty()) s.append(reinterpret_cast<const char*>(b.bits()), b.byteCount());
    return s;
}

// The picture made apart at its final size (resampleTo) is the one of the
// source copy resampled into the raster already set to that size and then
// to 24 bits (resampleBitmap): every format, every filter, sizes that keep
// one axis or both, grow, shrink or leave nothing.
TEST(Resize, MadeApartEqualsResampledInPlace) {
    struct Source {
        const char* what;
        // A maker instead of a stored bitmap, so each round starts from a fresh one and can build
        // another later to prove that the source was left alone.
        TBitmap (*make)();
    };
    const Source sources[] = {
        {"device", [] { return device(13, 9, labels); }},
        {"24 bits, table, old header, transparent", [] {
             TBitmap b = device(13, 9, labels);
             b.setPixelFormat(PixelFormat::Bits24);
             b.setPalette({{1, 2, 3, 0}});
             b.setOs2Header(true);
             b.setTransparentColor(rgb(1, 2, 3));
             return b;
         }},
        {"8 bits", [] {
             TBitmap b = device(13, 9, labels);
             b.setPixelFormat(PixelFormat::Bits8);
             b.setOs2Header(true);
             return b;
         }},
        {"1 bit", [] {
             TBitmap b = device(13, 9, [](int x, int y) { return (x * y) % 3 ? rgb(255, 255, 255) : 0; });
             b.setPixelFormat(PixelFormat::Bits1);
             return b;
         }},
        {"16 bits", [] {
             TBitmap b = device(13, 9, labels);
             b.setPixelFormat(PixelFormat::Bits16);
             b.setTransparentColor(rgb(9, 9, 9));
             return b;
         }},
    };
    // The first size keeps both axes, the next four keep one and shrink or grow the other, {6, 3}
    // and {1, 1} shrink both, and the last two leave an empty picture.
    const int sizes[][2] = {{13, 9}, {13, 4}, {13, 20}, {5, 9}, {31, 9}, {6, 3}, {1, 1}, {0, 9}, {13, 0}};
    for (const Source& source : sources)
        for (int f = 0; f < kResampleFilterCount; ++f)
            for (const auto& size : sizes)
                for (float halfWidth : {10.0f, 1.0f}) {
                    // The trace names the combination in any failure inside the loops; the strings
                    // compared below hold raw bytes and would not tell which case broke.
                    SCOPED_TRACE(std::string(source.what) + " filter " + std::to_string(f) + " to " +
                                 std::to_string(size[0]) + "x" + std::to_string(size[1]) + " half-width " +
                                 std::to_string(halfWidth));
                    const TBitmap original = source.make();
                    // Two copies are needed because the target is resized and overwritten, so it
                    // cannot also serve as the source.
                    TBitmap copy(original), inPlace(original);
                    inPlace.setSize(size[0], size[1]);
                    resampleBitmap(copy, inPlace, ResampleFilter(f), halfWidth);
                    TBitmap apart;
                    // The target starts as a device bitmap of another size, so anything resampleTo
                    // left over from it would show in the comparison.
                    apart.assignDevice(2, 2);
                    resampleTo(original, apart, size[0], size[1], ResampleFilter(f), halfWidth);
                    EXPECT_EQ(pictureOf(apart), pictureOf(inPlace));
                    EXPECT_EQ(pictureOf(original), pictureOf(source.make()));  // only read
                }
    TBitmap empty, dest = device(4, 4, labels);
    const std::string before = pictureOf(dest);
    // The error must match the one of resampleBitmap, and the target keeps its size, format and
    // bytes.
    EXPECT_EQ(pixtest::errorOf([&] { resampleTo(empty, dest, 4, 4, ResampleFilter::Box, 10); }),
              "Source bitmap too small");
    EXPECT_EQ(pictureOf(dest), before);
}

TEST(Effects, EmptyRastersAndWildParameters) {
    // Every effect ends on any parameters and any size, inside the raster;
    // the one failure allowed is the documented one of split blur and wave.
    const char* names[] = {"contrast", "darkness", "lightness", "saturation", "invert", "mosaic", "emboss",
                           "spray", "splitblur", "grayscale", "texturizeoverlap", "texturizetile", "wave",
                           "keepblue", "keepgreen", "keepred", "maskoval", "maskmandelbrot", "flipdown",
                           "flipright", "mirrordown", "mirrorright", "posterize", "solorize", "twist", "turn",
                           "turnleft", "turnright"};
    // The 32-bit ends catch sums and negations that overflow, 255 and 256 sit on either side of
    // the byte range, and 0 and −1 catch division and empty loops.
    const std::int32_t wild[] = {INT32_MIN, -1000, -1, 0, 1, 3, 255, 256, INT32_MAX};
    for (const char* name : names)
        for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {5, 4}, {2, 9}})
            for (std::int32_t p1 : wild)
                for (std::int32_t p2 : {0, 1, 2, -7, INT32_MAX}) {
                    // For the size 0 by 0 the bitmap stays as constructed, without pixels; the
                    // other sizes replace it with a labelled one.
                    TBitmap b;
                    if (w > 0) b = device(w, h, labels);
                    // Set again for each combination, so a failing one can be repeated alone and
                    // does not depend on how many numbers the earlier ones drew.
                    Random::shared().setState(7);
                    try {
                        applyEffect(b, name, p1, p2);
                    } catch (const ole::Error& e) {
                        const std::string n = name;
                        // On an empty bitmap only wave may fail; split blur must return quietly
                        // there, though it may fail on the other sizes.
                        EXPECT_TRUE(h > 0 || n == "wave") << name << " failed on an empty raster";
                        EXPECT_TRUE(n == "splitblur" || n == "wave") << name << " " << p1 << ": " << e.what();
                        EXPECT_STREQ(e.what(), "Scan line index out of range") << name << " " << p1;
                    }
                    // Finding "turn" at position 0 means the name starts with it, which picks out
                    // the three turns. These swap the sides whatever the parameters are, so 2 by 9
                    // becomes 9 by 2, while every other effect keeps the size, even after an
                    // error.
                    if (std::string(name).rfind("turn", 0) == 0) {
                        EXPECT_EQ(b.width(), h);
                        EXPECT_EQ(b.height(), w);
                    } else {
                        EXPECT_EQ(b.width(), w) << name;
                        EXPECT_EQ(b.height(), h) << name;
                    }
                }
}

}  // namespace
}  // namespace effects
