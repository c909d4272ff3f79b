#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effects/Contributors.h"
#include "effects/Parallel.h"
#include "effects/ResampleKernels.h"
#include "effects/Resampler.h"
#include "platform/ole/Error.h"
#include "tests/effects/Fixtures.h"

namespace effects {
namespace {

using namespace effects::test;

constexpr ResampleFilter kAll[] = {ResampleFilter::Bell,    ResampleFilter::Spline,   ResampleFilter::Triangle,
                                   ResampleFilter::Box,     ResampleFilter::Hermite,  ResampleFilter::Lanczos3,
                                   ResampleFilter::Mitchell};

struct Tap {
    int index;
    float weight;
};

std::vector<Tap> tapsOf(const Contributors& c, int i) {
    std::vector<Tap> taps;
    for (int k = c.start[i]; k < c.start[i + 1]; ++k) taps.push_back({c.index[k], c.weight[k]});
    return taps;
}

TEST(ResampleFilter, WeightsAtScaleOne) {
    struct Case {
        ResampleFilter filter;
        std::vector<float> weights;  // at offsets −1, 0, 1
    } cases[] = {
        {ResampleFilter::Box, {0, 1, 0}},
        {ResampleFilter::Triangle, {0, 1, 0}},
        {ResampleFilter::Hermite, {0, 1, 0}},
        {ResampleFilter::Lanczos3, {0, 1, 0}},
        {ResampleFilter::Bell, {0.125f, 0.75f, 0.125f}},
        {ResampleFilter::Spline, {1 / 6.0f, 2 / 3.0f, 1 / 6.0f}},
        {ResampleFilter::Mitchell, {1 / 18.0f, 8 / 9.0f, 1 / 18.0f}},
    };
    for (const Case& c : cases) {
        // Same size: destination 10 sits on source 10; taps are in order.
        const Contributors taps = buildContributors(20, 20, c.filter, 10);
        float at[7] = {};
        for (const Tap& t : tapsOf(taps, 10)) {
            ASSERT_LE(std::abs(t.index - 10), 3);
            at[t.index - 7] = t.weight;
        }
        for (int d = -1; d <= 1; ++d) {
            if (c.weights[d + 1] == 0)
                EXPECT_NEAR(at[3 + d], 0.0f, 1e-6f) << int(c.filter) << " " << d;
            else
                EXPECT_FLOAT_EQ(at[3 + d], c.weights[d + 1]) << int(c.filter) << " " << d;
        }
        // Lanczos's zeros at whole offsets are those of sin(float(k·π)): tiny.
        for (int d : {-3, -2, 2, 3}) EXPECT_NEAR(at[3 + d], 0.0f, 1e-6f) << int(c.filter) << " " << d;
    }
    // The box is open on the left and closed on the right.
    EXPECT_EQ(filterWeight(ResampleFilter::Box, -0.5f), 0.0f);
    EXPECT_EQ(filterWeight(ResampleFilter::Box, 0.5f), 1.0f);
    for (ResampleFilter f : kAll) {
        if (f != ResampleFilter::Box) {
            EXPECT_EQ(filterWeight(f, filterReach(f)), 0.0f) << int(f);
        }
        EXPECT_EQ(filterWeight(f, -filterReach(f)), 0.0f) << int(f);
        EXPECT_EQ(filterWeight(f, 0.0f), f == ResampleFilter::Bell ? 0.75f
                                          : f == ResampleFilter::Spline ? float(2.0L / 3)
                                          : f == ResampleFilter::Mitchell ? float(float(16.0L / 3) / 6.0L)
                                                                          : 1.0f);
    }
}

TEST(Contributors, MirrorAtBothEdges) {
    const Contributors bell = buildContributors(5, 5, ResampleFilter::Bell, 10);
    const std::vector<Tap> first = tapsOf(bell, 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].index, 1);  // j = −1 reflects to 1
    EXPECT_EQ(first[1].index, 0);
    EXPECT_EQ(first[2].index, 1);
    const std::vector<Tap> last = tapsOf(bell, 4);
    EXPECT_EQ(last[2].index, 4);  // j = 5 reflects to 2·5 − 1 − 5 = 4
    struct Case {
        std::int64_t j;
        int size, index;
    } cases[] = {{-1, 4, 1}, {4, 4, 3}, {5, 4, 2}, {-4, 4, 3}, {-9, 4, 2}, {2, 1, 0},
                 {-3, 1, 0}, {7, 2, 1}, {-100007, 3, 1}};
    for (const Case& c : cases) {
        // Apply the two reflections until the index lands: the closed form must agree.
        std::int64_t n = c.j;
        while (n < 0 || n >= c.size) n = n < 0 ? -n : 2 * c.size - 1 - n;
        EXPECT_EQ(mirrorIndex(c.j, c.size), n) << c.j << " " << c.size;
        if (std::abs(c.j) < 100) {
            EXPECT_EQ(mirrorIndex(c.j, c.size), c.index) << c.j << " " << c.size;
        }
    }
}

TEST(Contributors, HalfWidthCutsTheFilter) {
    struct Case {
        int dest, source;
        float fw;
        int widest;  // farthest tap from an interior centre, in source pixels
    } cases[] = {
        {20, 20, 10, 2},  // Lanczos's taps at ±3 are exactly 0
        {20, 20, 1, 1},
        {11, 101, 1, 10},  // shrinking by 10: the window is fw / scale source pixels
        {11, 101, 10, 29},
    };
    for (const Case& c : cases) {
        const Contributors taps = buildContributors(c.dest, c.source, ResampleFilter::Lanczos3, c.fw);
        const float scale = float((c.dest - 1) / (long double)(c.source - 1));
        const int reach = c.source == 20 ? 3 : 30;
        int widest = 0;
        for (int i = 0; i < c.dest; ++i) {
            const double centre = i / scale;
            // Only centres whose taps all lie inside (none mirrored) are measured.
            if (centre < reach || centre > c.source - 1 - reach) continue;
            for (int k = taps.start[i]; k < taps.start[i + 1]; ++k)
                widest = std::max(widest, int(std::lround(std::abs(taps.index[k] - centre))));
        }
        EXPECT_EQ(widest, c.widest) << c.dest << " " << c.fw;
    }
}

Pixels24 run(const Pixels24& src, int w, int h, ResampleFilter f, float fw = 10,
             SimdLevel level = bestSimdLevel()) {
    Pixels24 dst(w, h);
    resample(src.view(), dst.view(), f, fw, level);
    return dst;
}

TEST(Resampler, SameSizeReproducesOrBlurs) {
    const Pixels24 src = noise(13, 9, 4);
    for (ResampleFilter f : {ResampleFilter::Box, ResampleFilter::Triangle, ResampleFilter::Hermite,
                             ResampleFilter::Lanczos3})
        EXPECT_EQ(bytesOf(run(src, 13, 9, f)), bytesOf(src)) << int(f);
    // Bell at the first pixel: 0.125·p1 + 0.75·p0 + 0.125·p1, each pass.
    const Pixels24 row = picture(3, 1, {gray(100), gray(200), gray(0)});
    EXPECT_EQ(at(run(row, 3, 1, ResampleFilter::Bell), 0, 0), gray(125));
}

TEST(Resampler, EnlargingByHand) {
    // 2 → 3 with the triangle: scale 2, centres 0, 0.5, 1; the middle takes
    // half of each: 15.5 → 16, 30.5 → 30, 45.5 → 46 (halves to even).
    const Pixels24 src = picture(2, 1, {px(10, 20, 30), px(21, 41, 61)});
    const Pixels24 out = run(src, 3, 1, ResampleFilter::Triangle);
    EXPECT_EQ(at(out, 0, 0), px(10, 20, 30));
    EXPECT_EQ(at(out, 1, 0), px(16, 30, 46));
    EXPECT_EQ(at(out, 2, 0), px(21, 41, 61));
    // 2 × 2 → 3 × 3: the centre is the mean of the corners, the passes
    // rounding in between (0, 100 / 100, 200 → 50, 150 → 100).
    const Pixels24 square = picture(2, 2, {gray(0), gray(100), gray(100), gray(200)});
    const Pixels24 big = run(square, 3, 3, ResampleFilter::Triangle);
    EXPECT_EQ(at(big, 1, 1), gray(100));
    EXPECT_EQ(at(big, 1, 0), gray(50));
    EXPECT_EQ(at(big, 2, 2), gray(200));
}

TEST(Resampler, ShrinkingByHand) {
    // 4 → 2 with the box: scale 1/3, fscale 3. Column 0 (centre 0) takes
    // columns −1 (mirrored to 1), 0 and 1 at 1/3 each; column 1 (centre 3)
    // takes 2, 3 and 4 (mirrored to 3).
    const Pixels24 src = picture(4, 1, {gray(30), gray(60), gray(90), gray(120)});
    const Pixels24 out = run(src, 2, 1, ResampleFilter::Box);
    EXPECT_EQ(at(out, 0, 0), gray(50));   // (30 + 2·60) / 3
    EXPECT_EQ(at(out, 1, 0), gray(110));  // (90 + 2·120) / 3
}

TEST(Resampler, OnePixelTargetsAverageTheWholeSource) {
    const Pixels24 src = picture(4, 1, {gray(10), gray(20), gray(30), gray(40)});
    EXPECT_EQ(at(run(src, 1, 1, ResampleFilter::Box), 0, 0), gray(25));
    const Pixels24 block = picture(2, 2, {gray(0), gray(100), gray(100), gray(200)});
    EXPECT_EQ(at(run(block, 1, 1, ResampleFilter::Box), 0, 0), gray(100));
    // Every filter ends, inside the source.
    const Pixels24 wide = noise(301, 2, 9);
    for (ResampleFilter f : kAll) run(wide, 1, 1, f);
}

TEST(Resampler, SourcesNarrowerThanTheFilter) {
    // One source pixel enlarged: every tap mirrors back onto it.
    for (ResampleFilter f : {ResampleFilter::Box, ResampleFilter::Triangle}) {
        const Pixels24 out = run(filled(1, 1, px(7, 77, 177)), 5, 4, f);
        EXPECT_EQ(bytesOf(out), bytesOf(filled(5, 4, px(7, 77, 177)))) << int(f);
    }
    for (ResampleFilter f : kAll) {
        run(noise(2, 1, 3), 9, 5, f);
        run(noise(1, 3, 3), 2, 40, f);
    }
}

TEST(Resampler, SumsOutsideTheByteRangeAreClamped) {
    // Lanczos rings around a step: the raw sums go above 255 and below 0.
    const Pixels24 src = picture(6, 1, {gray(0), gray(0), gray(0), gray(255), gray(255), gray(255)});
    const int width = 16;
    const Pixels24 out = run(src, width, 1, ResampleFilter::Lanczos3);
    const Contributors taps = buildContributors(width, 6, ResampleFilter::Lanczos3, 10);
    bool above = false, below = false;
    for (int i = 0; i < width; ++i) {
        float sum = 0;
        for (const Tap& t : tapsOf(taps, i)) sum = std::fma(t.weight, float(at(src, t.index, 0)[0]), sum);
        if (sum > 255) {
            above = true;
            EXPECT_EQ(at(out, i, 0), gray(255));
        }
        if (sum < 0) {
            below = true;
            EXPECT_EQ(at(out, i, 0), gray(0));
        }
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
}

TEST(Resampler, HalfWidthsBeyondTheReachChangeNothing) {
    const Pixels24 src = noise(40, 30, 5);
    for (ResampleFilter f : kAll) {
        const auto reference = bytesOf(run(src, 17, 61, f, 10));
        EXPECT_EQ(bytesOf(run(src, 17, 61, f, float(INT_MAX))), reference) << int(f);
        EXPECT_EQ(bytesOf(run(src, 17, 61, f, -1)), reference) << int(f);  // own reach
    }
    // A window of 0 still samples whole-pixel centres.
    EXPECT_EQ(bytesOf(run(src, 40, 30, ResampleFilter::Lanczos3, 0)), bytesOf(src));
}

TEST(Resampler, EmptySourceFailsEmptyTargetIsLeft) {
    Pixels24 empty(0, 3), dst(4, 4);
    try {
        resample(empty.view(), dst.view(), ResampleFilter::Lanczos3, 10);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Source bitmap too small");
    }
    Pixels24 none(0, 0);
    resample(noise(3, 3, 1).view(), none.view(), ResampleFilter::Box, 10);
}

TEST(Resampler, VectorKernelsMatchTheGenericOnes) {
    if (bestSimdLevel() != SimdLevel::Avx2) GTEST_SKIP() << "no AVX2 here";
    struct Size {
        int sw, sh, dw, dh;
    } sizes[] = {{37, 23, 101, 57}, {400, 300, 97, 61}, {16, 16, 16, 16}, {5, 3, 1, 1},
                 {1, 1, 7, 5},      {1, 40, 3, 7},      {3001, 17, 1000, 9}, {33, 700, 35, 1201},
                 {1400, 1000, 1400, 1}};  // a window too tall to keep as floats
    for (const Size& s : sizes) {
        const Pixels24 src = noise(s.sw, s.sh, unsigned(s.sw * 31 + s.dh));
        for (ResampleFilter f : kAll)
            for (float fw : {10.0f, 1.0f, 0.0f}) {
                const auto generic = bytesOf(run(src, s.dw, s.dh, f, fw, SimdLevel::Generic));
                const auto vector = bytesOf(run(src, s.dw, s.dh, f, fw, SimdLevel::Avx2));
                ASSERT_EQ(generic, vector) << s.sw << "x" << s.sh << " → " << s.dw << "x" << s.dh
                                           << " filter " << int(f) << " fw " << fw;
            }
    }
}

// Both passes in full through a work raster, kernel by kernel, none left out.
Pixels24 bothPasses(const Pixels24& src, int w, int h, ResampleFilter f, float fw) {
    Pixels24 work(w, src.height()), dst(w, h);
    const Contributors across = buildContributors(w, src.width(), f, fw);
    const Contributors down = buildContributors(h, src.height(), f, fw);
    kernels::horizontalGeneric(src.view(), work.view(), across, 0, src.height());
    kernels::verticalGeneric(work.view(), dst.view(), down, 0, h);
    return dst;
}

// Skipped passes and bands give the bytes of the two whole passes: sizes
// that keep one axis or both, shrink and grow over many bands, on one thread
// and on all, with every kernel, with and without a work raster given.
TEST(Resampler, SkippedPassesAndBandsGiveTheWholePasses) {
    struct Size {
        int sw, sh, dw, dh;
    } sizes[] = {{40, 300, 40, 75},  {40, 300, 13, 300}, {40, 30, 40, 30},   {40, 30, 40, 701},
                 {37, 23, 101, 57},  {64, 600, 16, 150}, {9, 1000, 12, 999}, {5, 7, 6, 1},
                 {1, 1, 3, 200},     {30, 1, 30, 1}};
    std::vector<SimdLevel> levels{SimdLevel::Generic};
    if (bestSimdLevel() == SimdLevel::Avx2) levels.push_back(SimdLevel::Avx2);
    for (int workers : {1, 0}) {
        setWorkerLimit(workers);
        for (const Size& s : sizes) {
            const Pixels24 src = noise(s.sw, s.sh, unsigned(s.sw * 7 + s.dh));
            for (ResampleFilter f : kAll)
                for (float fw : {10.0f, 1.0f})
                    for (SimdLevel level : levels) {
                        const auto expected = bytesOf(bothPasses(src, s.dw, s.dh, f, fw));
                        Pixels24 given(s.dw, s.dh), work(s.dw, s.sh);
                        resample(src.view(), given.view(), work.view(), f, fw, level);
                        ASSERT_EQ(bytesOf(run(src, s.dw, s.dh, f, fw, level)), expected)
                            << s.sw << "x" << s.sh << " → " << s.dw << "x" << s.dh << " filter " << int(f)
                            << " fw " << fw << " workers " << workers;
                        ASSERT_EQ(bytesOf(given), expected);
                    }
        }
    }
    setWorkerLimit(0);
}

}  // namespace
}  // namespace effects
