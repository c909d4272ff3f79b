// The passes eight lanes at a time. Only this file's functions use AVX2 and
// FMA, each marked for the compiler; the resampler calls them after asking the
// processor.
#include <immintrin.h>

#include <vector>

#include "effects/ResampleKernels.h"

#define PIX_AVX2 __attribute__((target("avx2,fma")))

namespace effects::kernels {

namespace {

// Sixteen bytes from each of eight rows become sixteen columns of eight
// floats (one float per row) at lanes + column × 8.
PIX_AVX2 void transpose16(const std::uint8_t* const rows[8], int k, float* lanes) {
    __m128i a[8];
    for (int r = 0; r < 8; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + k));
    const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]), t1 = _mm_unpackhi_epi8(a[0], a[1]);
    const __m128i t2 = _mm_unpacklo_epi8(a[2], a[3]), t3 = _mm_unpackhi_epi8(a[2], a[3]);
    const __m128i t4 = _mm_unpacklo_epi8(a[4], a[5]), t5 = _mm_unpackhi_epi8(a[4], a[5]);
    const __m128i t6 = _mm_unpacklo_epi8(a[6], a[7]), t7 = _mm_unpackhi_epi8(a[6], a[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t2), u1 = _mm_unpackhi_epi16(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi16(t1, t3), u3 = _mm_unpackhi_epi16(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi16(t4, t6), u5 = _mm_unpackhi_epi16(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi16(t5, t7), u7 = _mm_unpackhi_epi16(t5, t7);
    // Each v holds two columns of eight rows.
    const __m128i v[8] = {_mm_unpacklo_epi32(u0, u4), _mm_unpackhi_epi32(u0, u4),
                          _mm_unpacklo_epi32(u1, u5), _mm_unpackhi_epi32(u1, u5),
                          _mm_unpacklo_epi32(u2, u6), _mm_unpackhi_epi32(u2, u6),
                          _mm_unpacklo_epi32(u3, u7), _mm_unpackhi_epi32(u3, u7)};
    float* out = lanes + std::ptrdiff_t(k) * 8;
    for (int m = 0; m < 8; ++m) {
        _mm256_storeu_ps(out + 16 * m, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v[m])));
        _mm256_storeu_ps(out + 16 * m + 8,
                         _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(v[m], v[m]))));
    }
}

PIX_AVX2 void transposeRows(const std::uint8_t* const rows[8], int samples, float* lanes) {
    int k = 0;
    for (; k + 16 <= samples; k += 16) transpose16(rows, k, lanes);
    for (; k < samples; ++k)
        for (int r = 0; r < 8; ++r) lanes[std::ptrdiff_t(k) * 8 + r] = rows[r][k];
}

// Clamps to 0-255, rounds half to even and packs eight sums into eight bytes.
PIX_AVX2 __m128i packBytes(__m256 sum) {
    const __m256 rounded = _mm256_round_ps(sum, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 clamped = _mm256_max_ps(_mm256_min_ps(rounded, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
    const __m256i v = _mm256_cvttps_epi32(clamped);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(words, words);
}

struct RowBlock {
    std::uint8_t* out[8];
    int live;  // rows of the block that exist
};

PIX_AVX2 void storePixel(const RowBlock& block, int i, __m256 b, __m256 g, __m256 r) {
    alignas(16) std::uint8_t bytes[3][16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes[0]), packBytes(b));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes[1]), packBytes(g));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes[2]), packBytes(r));
    for (int row = 0; row < block.live; ++row) {
        std::uint8_t* p = block.out[row] + 3 * std::ptrdiff_t(i);
        p[0] = bytes[0][row];
        p[1] = bytes[1][row];
        p[2] = bytes[2][row];
    }
}

// Adds taps [k, end) of one destination column to its three channel sums.
PIX_AVX2 inline void addTaps(const Contributors& taps, const float* lanes, int k, int end, __m256& b,
                             __m256& g, __m256& r) {
    for (; k < end; ++k) {
        const __m256 w = _mm256_set1_ps(taps.weight[k]);
        const float* p = lanes + std::ptrdiff_t(taps.index[k]) * 24;
        b = _mm256_fmadd_ps(w, _mm256_loadu_ps(p), b);
        g = _mm256_fmadd_ps(w, _mm256_loadu_ps(p + 8), g);
        r = _mm256_fmadd_ps(w, _mm256_loadu_ps(p + 16), r);
    }
}

PIX_AVX2 void filterBlock(const Contributors& taps, const float* lanes, const RowBlock& block, int width) {
    int i = 0;
    // Two columns at once give six independent chains of additions.
    for (; i + 1 < width; i += 2) {
        const int a0 = taps.start[i], a1 = taps.start[i + 1], b1 = taps.start[i + 2];
        const int common = std::min(a1 - a0, b1 - a1);
        __m256 ab = _mm256_setzero_ps(), ag = ab, ar = ab, bb = ab, bg = ab, br = ab;
        for (int k = 0; k < common; ++k) {
            const __m256 wa = _mm256_set1_ps(taps.weight[a0 + k]);
            const __m256 wb = _mm256_set1_ps(taps.weight[a1 + k]);
            const float* pa = lanes + std::ptrdiff_t(taps.index[a0 + k]) * 24;
            const float* pb = lanes + std::ptrdiff_t(taps.index[a1 + k]) * 24;
            ab = _mm256_fmadd_ps(wa, _mm256_loadu_ps(pa), ab);
            bb = _mm256_fmadd_ps(wb, _mm256_loadu_ps(pb), bb);
            ag = _mm256_fmadd_ps(wa, _mm256_loadu_ps(pa + 8), ag);
            bg = _mm256_fmadd_ps(wb, _mm256_loadu_ps(pb + 8), bg);
            ar = _mm256_fmadd_ps(wa, _mm256_loadu_ps(pa + 16), ar);
            br = _mm256_fmadd_ps(wb, _mm256_loadu_ps(pb + 16), br);
        }
        addTaps(taps, lanes, a0 + common, a1, ab, ag, ar);
        addTaps(taps, lanes, a1 + common, b1, bb, bg, br);
        storePixel(block, i, ab, ag, ar);
        storePixel(block, i + 1, bb, bg, br);
    }
    if (i < width) {
        __m256 b = _mm256_setzero_ps(), g = b, r = b;
        addTaps(taps, lanes, taps.start[i], taps.start[i + 1], b, g, r);
        storePixel(block, i, b, g, r);
    }
}

PIX_AVX2 __m256 loadBytes8(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

}  // namespace

// Eight source rows at a time: their bytes are turned into lanes (one row per
// lane) so that every tap is one multiply-add for eight rows.
PIX_AVX2 void horizontalAvx2(const Raster24& source, const Raster24& work, const Contributors& taps,
                             int rowBegin, int rowEnd) {
    const int samples = source.width * 3;
    std::vector<float> lanes(std::size_t(samples) * 8);
    for (int y0 = rowBegin; y0 < rowEnd; y0 += 8) {
        const std::uint8_t* rows[8];
        RowBlock block{};
        block.live = std::min(8, rowEnd - y0);
        for (int r = 0; r < 8; ++r) {
            // Missing rows of the last block repeat its last row and are not stored.
            const int y = std::min(y0 + r, rowEnd - 1);
            rows[r] = source.row(y);
            block.out[r] = work.row(y);
        }
        transposeRows(rows, samples, lanes.data());
        filterBlock(taps, lanes.data(), block, work.width);
    }
}

// Sixty-four bytes of a destination row at a time, eight chains of sums.
PIX_AVX2 void verticalAvx2(const Raster24& work, const Raster24& dest, const Contributors& taps,
                           int rowBegin, int rowEnd) {
    const int bytes = dest.width * 3;
    for (int i = rowBegin; i < rowEnd; ++i) {
        const int k0 = taps.start[i], k1 = taps.start[i + 1];
        std::uint8_t* out = dest.row(i);
        int x = 0;
        for (; x + 64 <= bytes; x += 64) {
            __m256 s[8];
            for (auto& v : s) v = _mm256_setzero_ps();
            for (int k = k0; k < k1; ++k) {
                const __m256 w = _mm256_set1_ps(taps.weight[k]);
                const std::uint8_t* in = work.row(taps.index[k]) + x;
                for (int j = 0; j < 8; ++j) s[j] = _mm256_fmadd_ps(w, loadBytes8(in + 8 * j), s[j]);
            }
            for (int j = 0; j < 8; ++j)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x + 8 * j), packBytes(s[j]));
        }
        for (; x + 8 <= bytes; x += 8) {
            __m256 s = _mm256_setzero_ps();
            for (int k = k0; k < k1; ++k)
                s = _mm256_fmadd_ps(_mm256_set1_ps(taps.weight[k]), loadBytes8(work.row(taps.index[k]) + x), s);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packBytes(s));
        }
        for (; x < bytes; ++x) {
            float sum = 0;
            for (int k = k0; k < k1; ++k)
                sum = std::fma(taps.weight[k], float(work.row(taps.index[k])[x]), sum);
            out[x] = toByte(sum);
        }
    }
}

}  // namespace effects::kernels
