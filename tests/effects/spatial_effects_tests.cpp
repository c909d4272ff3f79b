#include <gtest/gtest.h>

#include <climits>

#include "effects/SpatialEffects.h"
#include "platform/ole/Error.h"
#include "tests/effects/Fixtures.h"

namespace effects {
namespace {

using namespace effects::test;

void expectScanLineError(const std::function<void()>& f) {
    try {
        f();
        FAIL() << "no error";
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Scan line index out of range");
    }
}

TEST(Mosaic, FillsBlocksWithTheirTopLeftPixel) {
    Pixels24 p = labelled(3, 3);
    const Pixels24 before = Pixels24::copyOf(p.view());
    mosaic(p.view(), 2);
    const int from[3] = {0, 0, 2};  // block origin of each coordinate
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(at(p, x, y), at(before, from[x], from[y])) << x << "," << y;
}

TEST(Mosaic, SizesOfOneOrLessAndHugeSizes) {
    for (std::int32_t n : {1, 0, -5}) {
        Pixels24 p = labelled(5, 4);
        const auto before = bytesOf(p);
        mosaic(p.view(), n);
        EXPECT_EQ(bytesOf(p), before) << n;
    }
    Pixels24 p = labelled(5, 4);
    mosaic(p.view(), INT_MAX);
    EXPECT_EQ(bytesOf(p), bytesOf(filled(5, 4, at(labelled(5, 4), 0, 0))));
}

TEST(Emboss, FlatGrayBecomesMidGray) {
    Pixels24 p = filled(6, 3, gray(100));
    emboss(p.view());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(p, x, y), gray(y < 2 && x < 3 ? 127 : 100)) << x << "," << y;
}

TEST(Emboss, ReadsTheOriginalRowBelow) {
    // Column 0 of row 0 reads pixel (3, 1); row 1 changes only after that.
    Pixels24 p = filled(4, 3, gray(0));
    p.view().at(3, 1)[0] = 55;
    p.view().at(3, 2)[0] = 255;
    emboss(p.view());
    EXPECT_EQ(at(p, 0, 0), px(100, 127, 127));  // (0 + 200) div 2, (0 + 255) div 2
    EXPECT_EQ(at(p, 0, 1), px(0, 127, 127));    // (0 + 0) div 2
    Pixels24 small = labelled(3, 5);
    const auto before = bytesOf(small);
    emboss(small.view());
    EXPECT_EQ(bytesOf(small), before);
}

TEST(Spray, RadiusOneOrLessMovesNothingButAdvancesTheGenerator) {
    for (std::int32_t radius : {1, 0, -7}) {
        Pixels24 p = labelled(7, 5);
        const auto before = bytesOf(p);
        Random r(99), expected(99);
        expected.skip(7 * 5 * 3);
        spray(p.view(), radius, r);
        EXPECT_EQ(bytesOf(p), before);
        EXPECT_EQ(r.state(), expected.state()) << radius;
    }
}

TEST(Spray, ReproducibleFromAKnownState) {
    Pixels24 a = labelled(20, 10), b = labelled(20, 10);
    Random ra(5), rb(5);
    spray(a.view(), 4, ra);
    spray(b.view(), 4, rb);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    EXPECT_NE(bytesOf(a), bytesOf(labelled(20, 10)));
    Random skipped(5);
    skipped.skip(20 * 10 * 3);
    EXPECT_EQ(ra.state(), skipped.state());
    // A huge radius moves pixels only from inside the raster.
    Pixels24 c = labelled(20, 10);
    Random rc(5);
    spray(c.view(), INT_MAX, rc);
}

TEST(Spray, WorkedExampleFromStateZero) {
    // Radius 5 on a 3 × 3, column by column. The draws (d, dx, dy) from state 0
    // are (0,0,0) (1,0,1) (1,0,0) | (2,0,1) (0,0,0) (1,1,0) | (3,1,4) (4,5,2)
    // (0,0,0): only (0, 1) finds its source (1, 1) inside the raster.
    Pixels24 p = labelled(3, 3);
    Random r(0);
    spray(p.view(), 5, r);
    const Pixels24 orig = labelled(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(p, x, y), x == 0 && y == 1 ? at(orig, 1, 1) : at(orig, x, y)) << x << "," << y;
}

TEST(SplitBlur, AveragesFourDiagonalNeighbours) {
    Pixels24 p = picture(3, 3, {gray(0), gray(40), gray(80),  //
                                gray(120), gray(160), gray(200),  //
                                gray(240), gray(20), gray(60)});
    splitBlur(p.view(), 1);
    // (0, 0): left 0 (x − 1 < 0), right 1, upper 0 (y − 1 < 0), lower 1.
    EXPECT_EQ(at(p, 0, 0), gray((0 + 40 + 120 + 160) / 4));
    // (1, 0): left 0, right 2, upper 0, lower 1; (0, 0) is already blurred.
    EXPECT_EQ(at(p, 1, 0), gray((80 + 80 + 120 + 200) / 4));
    // Row 2's lower row is H − y = 1, so it averages row 1 with itself.
    const Pixels24 q = Pixels24::copyOf(p.view());
    EXPECT_EQ(at(p, 0, 2)[0], (2 * at(q, 0, 1)[0] + 2 * at(q, 1, 1)[0]) / 4);
}

TEST(SplitBlur, DistancesAtTheEdges) {
    {
        Pixels24 one = labelled(1, 1);
        expectScanLineError([&] { splitBlur(one.view(), 1); });
        Pixels24 p = labelled(4, 3);
        const auto before = bytesOf(p);
        expectScanLineError([&] { splitBlur(p.view(), 3); });
        expectScanLineError([&] { splitBlur(p.view(), INT_MIN); });
        EXPECT_EQ(bytesOf(p), before);  // failed before a pixel changed
    }
    {
        Pixels24 p = labelled(4, 3);
        const auto before = bytesOf(p);
        splitBlur(p.view(), 0);
        EXPECT_EQ(bytesOf(p), before);
    }
    {
        // Negative distances blur as their size does.
        Pixels24 a = noise(6, 5, 3), b = noise(6, 5, 3);
        splitBlur(a.view(), 2);
        splitBlur(b.view(), -2);
        EXPECT_EQ(bytesOf(a), bytesOf(b));
    }
    {
        // A distance as wide as the raster stays inside it (2 wide, 5 high).
        Pixels24 p = filled(2, 5, gray(90));
        splitBlur(p.view(), 3);
        EXPECT_EQ(bytesOf(p), bytesOf(filled(2, 5, gray(90))));
    }
}

TEST(Wave, ShiftsColumnsByTheWaveOfTheColumnBefore) {
    // a = 2, φ = π/4: w(0) = 0, w(1) = round(2 sin π/4) = 1, w(2) = 2.
    Pixels24 p = labelled(4, 8);
    const Pixels24 before = Pixels24::copyOf(p.view());
    wave(p.view(), 2, 0, 0);
    const int offset[4] = {0, 0, 1, 2};  // column x uses w(x − 1)
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 8; ++y) {
            // Source rows 3 down to 2 land at y + 2 + offset; other rows keep.
            Px expected = at(before, x, y);
            for (int src = 3; src >= 2; --src)
                if (y == src + 2 + offset[x]) expected = at(before, x, src);
            EXPECT_EQ(at(p, x, y), expected) << x << "," << y;
        }
}

TEST(Wave, OtherStylesOnlyShiftTheBand) {
    for (std::int32_t style : {5, 2, -1}) {
        Pixels24 p = labelled(3, 9);
        const Pixels24 before = Pixels24::copyOf(p.view());
        wave(p.view(), 2, style, 0);
        // Rows a to H − 1 − 2a (2 to 4) move down by a.
        for (int y = 0; y < 9; ++y) {
            const int src = y >= 4 && y <= 6 ? y - 2 : y;
            for (int x = 0; x < 3; ++x) EXPECT_EQ(at(p, x, y), at(before, x, src)) << style << " " << y;
        }
    }
}

TEST(Wave, AmountsWithoutABand) {
    for (std::int32_t amount : {0, 3, INT_MAX}) {  // 0: no wave; H < 3a + 1: no band
        Pixels24 p = labelled(4, 9);
        const auto before = bytesOf(p);
        wave(p.view(), amount, 0, 0);
        EXPECT_EQ(bytesOf(p), before) << amount;
    }
    for (std::int32_t amount : {-1, INT_MIN}) {
        Pixels24 p = labelled(4, 9);
        const auto before = bytesOf(p);
        expectScanLineError([&] { wave(p.view(), amount, 0, 0); });
        EXPECT_EQ(bytesOf(p), before);
    }
}

TEST(Twist, KeepsCentreAndFlatColours) {
    {
        Pixels24 src = labelled(1, 1), dst(1, 1);
        twist(src.view(), dst.view(), 5);
        EXPECT_EQ(at(dst, 0, 0), at(src, 0, 0));
    }
    for (std::int32_t amount : {1, 7, -3, INT_MAX, INT_MIN}) {
        Pixels24 src = filled(9, 7, px(200, 10, 99)), dst(9, 7);
        twist(src.view(), dst.view(), amount);
        EXPECT_EQ(bytesOf(dst), bytesOf(src)) << amount;
        Pixels24 odd = labelled(9, 7), out(9, 7);
        twist(odd.view(), out.view(), amount);
        EXPECT_EQ(at(out, 4, 3), at(odd, 4, 3)) << amount;  // r = 0 at the centre
    }
    {
        Pixels24 src = labelled(5, 4), dst(5, 4);
        twist(src.view(), dst.view(), 0);  // no twist: a copy
        EXPECT_EQ(bytesOf(dst), bytesOf(src));
    }
}

TEST(MandelbrotMask, EscapeCounts) {
    Pixels24 mask(325, 250);
    mandelbrotMask(mask.view(), 10);
    EXPECT_EQ(at(mask, 0, 0), gray(0));        // c = (−2, −1.25) escapes at once
    EXPECT_EQ(at(mask, 200, 125), gray(255));  // c = (0, 0) never escapes
    EXPECT_EQ(at(mask, 324, 0), gray(0));
    Pixels24 strict(325, 250);
    mandelbrotMask(strict.view(), 64);  // only the 65-step points stay white
    EXPECT_EQ(at(strict, 200, 125), gray(255));
    EXPECT_EQ(at(strict, 60, 125), gray(255));  // c = (−1.4, 0) lies in the set
}

TEST(FlipsAndMirrors, RowsAndColumns) {
    const Pixels24 orig = labelled(5, 4);
    struct Case {
        const char* name;
        void (*apply)(const Raster24&);
        int (*srcX)(int x, int w);
        int (*srcY)(int y, int h);
    } cases[] = {
        {"flipDown", flipDown, [](int x, int) { return x; }, [](int y, int h) { return h - 1 - y; }},
        {"flipRight", flipRight, [](int x, int w) { return w - 1 - x; }, [](int y, int) { return y; }},
        {"mirrorDown", mirrorDown, [](int x, int) { return x; },
         [](int y, int h) { return y < (h + 1) / 2 ? y : h - 1 - y; }},
        {"mirrorRight", mirrorRight, [](int x, int w) { return x < (w + 1) / 2 ? x : w - 1 - x; },
         [](int y, int) { return y; }},
    };
    for (const Case& c : cases)
        for (int w : {4, 5})
            for (int h : {3, 4}) {
                Pixels24 p = labelled(w, h);
                c.apply(p.view());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        EXPECT_EQ(at(p, x, y), at(orig, c.srcX(x, w), c.srcY(y, h))) << c.name << " " << w << "x" << h;
            }
    // (A, B, C, D) → (A, B, B, A); (A, B, C, D, E) → (A, B, C, B, A).
    Pixels24 four = labelled(4, 1);
    mirrorRight(four.view());
    EXPECT_EQ(at(four, 2, 0), at(orig, 1, 0));
    EXPECT_EQ(at(four, 3, 0), at(orig, 0, 0));
}

TEST(Turns, QuarterTurns) {
    // A 3 × 2 turned left is 2 × 3 and its left column reads C, B, A.
    Pixels24 src = labelled(3, 2), left(2, 3), right(2, 3);
    turnLeft(src.view(), left.view());
    EXPECT_EQ(at(left, 0, 0), at(src, 2, 0));
    EXPECT_EQ(at(left, 0, 1), at(src, 1, 0));
    EXPECT_EQ(at(left, 0, 2), at(src, 0, 0));
    EXPECT_EQ(at(left, 1, 0), at(src, 2, 1));
    turnRight(src.view(), right.view());
    EXPECT_EQ(at(right, 1, 0), at(src, 0, 0));  // the top row becomes the right column
    EXPECT_EQ(at(right, 0, 0), at(src, 0, 1));
    // Left then right restores, across tile edges and threads.
    for (auto [w, h] : {std::pair{130, 70}, std::pair{1, 300}, std::pair{1500, 1000}}) {
        Pixels24 a = noise(w, h, 11), t(h, w), back(w, h);
        turnLeft(a.view(), t.view());
        turnRight(t.view(), back.view());
        EXPECT_EQ(bytesOf(back), bytesOf(a)) << w << "x" << h;
    }
}

}  // namespace
}  // namespace effects
