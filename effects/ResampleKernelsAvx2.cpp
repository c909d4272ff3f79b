// The passes eight lanes at a time. Only this file's functions use AVX2 and
// FMA, each marked for the compiler; the resampler calls them after asking the
// processor.
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "effects/ResampleKernels.h"

#define PIX_AVX2 __attribute__((target("avx2,fma")))

namespace effects::kernels {

namespace {

PIX_AVX2 inline void storeColumns(float* out, __m128i twoColumns) {
    _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(twoColumns)));
    _mm256_storeu_ps(out + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(twoColumns, twoColumns))));
}

PIX_AVX2 inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sixteen bytes from each of eight rows become sixteen columns of eight
// floats (one float per row) at lanes + column × 8.
PIX_AVX2 void transpose16(const std::uint8_t* const rows[8], int k, float* out) {
    const __m128i a0 = load16(rows[0] + k), a1 = load16(rows[1] + k), a2 = load16(rows[2] + k),
                  a3 = load16(rows[3] + k), a4 = load16(rows[4] + k), a5 = load16(rows[5] + k),
                  a6 = load16(rows[6] + k), a7 = load16(rows[7] + k);
    const __m128i t0 = _mm_unpacklo_epi8(a0, a1), t1 = _mm_unpackhi_epi8(a0, a1);
    const __m128i t2 = _mm_unpacklo_epi8(a2, a3), t3 = _mm_unpackhi_epi8(a2, a3);
    const __m128i t4 = _mm_unpacklo_epi8(a4, a5), t5 = _mm_unpackhi_epi8(a4, a5);
    const __m128i t6 = _mm_unpacklo_epi8(a6, a7), t7 = _mm_unpackhi_epi8(a6, a7);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t2), u1 = _mm_unpackhi_epi16(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi16(t1, t3), u3 = _mm_unpackhi_epi16(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi16(t4, t6), u5 = _mm_unpackhi_epi16(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi16(t5, t7), u7 = _mm_unpackhi_epi16(t5, t7);
    // Each pair holds two columns of eight rows.
    storeColumns(out, _mm_unpacklo_epi32(u0, u4));
    storeColumns(out + 16, _mm_unpackhi_epi32(u0, u4));
    storeColumns(out + 32, _mm_unpacklo_epi32(u1, u5));
    storeColumns(out + 48, _mm_unpackhi_epi32(u1, u5));
    storeColumns(out + 64, _mm_unpacklo_epi32(u2, u6));
    storeColumns(out + 80, _mm_unpackhi_epi32(u2, u6));
    storeColumns(out + 96, _mm_unpacklo_epi32(u3, u7));
    storeColumns(out + 112, _mm_unpackhi_epi32(u3, u7));
}

// Samples [begin, end) of eight rows into lanes, sample begin first.
PIX_AVX2 void transposeRange(const std::uint8_t* const rows[8], int begin, int end, float* lanes) {
    int k = begin;
    for (; k + 16 <= end; k += 16) transpose16(rows, k, lanes + std::ptrdiff_t(k - begin) * 8);
    for (; k < end; ++k)
        for (int r = 0; r < 8; ++r) lanes[std::ptrdiff_t(k - begin) * 8 + r] = rows[r][k];
}

// Clamps to 0-255, rounds half to even and packs eight sums into eight bytes.
PIX_AVX2 __m128i packBytes(__m256 sum) {
    const __m256 rounded = _mm256_round_ps(sum, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 clamped = _mm256_max_ps(_mm256_min_ps(rounded, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
    const __m256i v = _mm256_cvttps_epi32(clamped);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(words, words);
}

// The inverse of transpose16: sixteen columns of eight bytes (one per row),
// stored one after the other, become sixteen bytes of each of eight rows.
PIX_AVX2 void untranspose16(const std::uint8_t* columns, std::uint8_t* const rows[8], int k) {
    __m128i t[8];
    for (int m = 0; m < 8; ++m) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 16 * m));
        t[m] = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));  // rows 0-7 of columns 2m, 2m + 1
    }
    __m128i u[8];  // u[2q]: rows 0-3, u[2q + 1]: rows 4-7, of columns 4q to 4q + 3
    for (int q = 0; q < 4; ++q) {
        u[2 * q] = _mm_unpacklo_epi16(t[2 * q], t[2 * q + 1]);
        u[2 * q + 1] = _mm_unpackhi_epi16(t[2 * q], t[2 * q + 1]);
    }
    __m128i v[8];  // v[4h + p]: rows 2p, 2p + 1 of columns 8h to 8h + 7
    for (int h = 0; h < 2; ++h) {
        v[4 * h + 0] = _mm_unpacklo_epi32(u[4 * h], u[4 * h + 2]);
        v[4 * h + 1] = _mm_unpackhi_epi32(u[4 * h], u[4 * h + 2]);
        v[4 * h + 2] = _mm_unpacklo_epi32(u[4 * h + 1], u[4 * h + 3]);
        v[4 * h + 3] = _mm_unpackhi_epi32(u[4 * h + 1], u[4 * h + 3]);
    }
    for (int p = 0; p < 4; ++p) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * p] + k), _mm_unpacklo_epi64(v[p], v[4 + p]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * p + 1] + k), _mm_unpackhi_epi64(v[p], v[4 + p]));
    }
}

struct RowBlock {
    std::uint8_t* out[8];
    int live;              // rows of the block that exist
    std::uint8_t* bytes;   // the block's results, eight bytes (rows) per sample
};

// Writes the block's results into its rows.
PIX_AVX2 void storeBlock(const RowBlock& block, int samples) {
    int k = 0;
    if (block.live == 8)
        for (; k + 16 <= samples; k += 16) untranspose16(block.bytes + std::ptrdiff_t(k) * 8, block.out, k);
    for (; k < samples; ++k)
        for (int r = 0; r < block.live; ++r) block.out[r][k] = block.bytes[std::ptrdiff_t(k) * 8 + r];
}

PIX_AVX2 void storePixel(const RowBlock& block, int i, __m256 b, __m256 g, __m256 r) {
    std::uint8_t* p = block.bytes + std::ptrdiff_t(i) * 24;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packBytes(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8), packBytes(g));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), packBytes(r));
}

// The taps of the horizontal pass as the vector loop reads them: the byte
// offset of each tap's lanes and its weight.
struct LaneTaps {
    const std::int32_t* start;
    std::vector<std::ptrdiff_t> offset;
    const float* weight;
};

PIX_AVX2 inline __m256 lanesAt(const float* lanes, std::ptrdiff_t offset, int channel) {
    return _mm256_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(lanes) + offset) + 8 * channel);
}

// Adds taps [k, end) of one destination column to its three channel sums.
PIX_AVX2 inline void addTaps(const LaneTaps& taps, const float* lanes, int k, int end, __m256& b, __m256& g,
                             __m256& r) {
    for (; k < end; ++k) {
        const __m256 w = _mm256_broadcast_ss(taps.weight + k);
        const std::ptrdiff_t o = taps.offset[k];
        b = _mm256_fmadd_ps(w, lanesAt(lanes, o, 0), b);
        g = _mm256_fmadd_ps(w, lanesAt(lanes, o, 1), g);
        r = _mm256_fmadd_ps(w, lanesAt(lanes, o, 2), r);
    }
}

// Destination columns [i, end) of a block.
PIX_AVX2 void filterBlock(const LaneTaps& taps, const float* lanes, const RowBlock& block, int i, int end) {
    const int width = end;
    // Two columns at once give six independent chains of additions.
    for (; i + 1 < width; i += 2) {
        const int a0 = taps.start[i], a1 = taps.start[i + 1], b1 = taps.start[i + 2];
        const int common = std::min(a1 - a0, b1 - a1);
        __m256 ab = _mm256_setzero_ps(), ag = ab, ar = ab, bb = ab, bg = ab, br = ab;
        const std::ptrdiff_t* oa = taps.offset.data() + a0;
        const std::ptrdiff_t* ob = taps.offset.data() + a1;
        const float* wa = taps.weight + a0;
        const float* wb = taps.weight + a1;
        for (int k = 0; k < common; ++k) {
            const __m256 va = _mm256_broadcast_ss(wa + k);
            const __m256 vb = _mm256_broadcast_ss(wb + k);
            ab = _mm256_fmadd_ps(va, lanesAt(lanes, oa[k], 0), ab);
            bb = _mm256_fmadd_ps(vb, lanesAt(lanes, ob[k], 0), bb);
            ag = _mm256_fmadd_ps(va, lanesAt(lanes, oa[k], 1), ag);
            bg = _mm256_fmadd_ps(vb, lanesAt(lanes, ob[k], 1), bg);
            ar = _mm256_fmadd_ps(va, lanesAt(lanes, oa[k], 2), ar);
            br = _mm256_fmadd_ps(vb, lanesAt(lanes, ob[k], 2), br);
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

// A run of destination columns whose taps lie within a few hundred source
// pixels: their lanes fit the first-level cache.
struct Chunk {
    int first, end;  // destination columns
    int lo, hi;      // source pixels, inclusive; hi < lo when no column has taps
};

std::vector<Chunk> chunksOf(const Contributors& taps, int width) {
    constexpr int kSpan = 320;
    std::vector<Chunk> chunks;
    Chunk c{0, 0, INT32_MAX, -1};
    for (int i = 0; i < width; ++i) {
        int lo = INT32_MAX, hi = -1;
        for (int k = taps.start[i]; k < taps.start[i + 1]; ++k) {
            lo = std::min(lo, taps.index[k]);
            hi = std::max(hi, taps.index[k]);
        }
        const int newLo = std::min(c.lo, lo), newHi = std::max(c.hi, hi);
        if (c.end > c.first && newHi >= newLo && newHi - newLo + 1 > kSpan) {
            chunks.push_back(c);
            c = Chunk{i, i, lo, hi};
        } else {
            c.lo = newLo;
            c.hi = newHi;
        }
        c.end = i + 1;
    }
    if (c.end > c.first) chunks.push_back(c);
    return chunks;
}

// Eight source rows at a time: their bytes are turned into lanes (one row per
// lane) so that every tap is one multiply-add for eight rows.
PIX_AVX2 void horizontalAvx2(const Raster24& source, const Raster24& work, const Contributors& taps,
                             int rowBegin, int rowEnd) {
    const std::vector<Chunk> chunks = chunksOf(taps, work.width);
    int widest = 1;
    for (const Chunk& c : chunks) widest = std::max(widest, c.hi - c.lo + 1);
    std::vector<float> lanes(std::size_t(widest) * 24);
    std::vector<std::uint8_t> results(std::size_t(work.width) * 24);
    // Byte offsets of each tap's lanes from its chunk's first source pixel.
    LaneTaps laneTaps{taps.start.data(), std::vector<std::ptrdiff_t>(taps.index.size()), taps.weight.data()};
    for (const Chunk& c : chunks)
        for (int k = taps.start[c.first]; k < taps.start[c.end]; ++k)
            laneTaps.offset[std::size_t(k)] = std::ptrdiff_t(taps.index[k] - c.lo) * 24 * std::ptrdiff_t(sizeof(float));
    for (int y0 = rowBegin; y0 < rowEnd; y0 += 8) {
        const std::uint8_t* rows[8];
        RowBlock block{};
        block.live = std::min(8, rowEnd - y0);
        block.bytes = results.data();
        for (int r = 0; r < 8; ++r) {
            // Missing rows of the last block repeat its last row and are not stored.
            const int y = std::min(y0 + r, rowEnd - 1);
            rows[r] = source.row(y);
            block.out[r] = work.row(y);
        }
        for (const Chunk& c : chunks) {
            if (c.hi >= c.lo) transposeRange(rows, 3 * c.lo, 3 * (c.hi + 1), lanes.data());
            filterBlock(laneTaps, lanes.data(), block, c.first, c.end);
        }
        storeBlock(block, work.width * 3);
    }
}

namespace {

// Work rows turned into floats, each once while the destination rows that
// read it are made: a destination row reads some twenty work rows, and its
// neighbour most of the same ones. Slot y mod count holds row y; the rows of
// one destination row lie in a window narrower than count, so they never
// push each other out.
class FloatRows {
public:
    FloatRows(int count, int bytes)
        : count_(count), bytes_(bytes), stride_((std::ptrdiff_t(bytes) + 7) & ~std::ptrdiff_t(7)),
          floats_(std::size_t(count) * std::size_t(stride_), 0.0f), tags_(std::size_t(count), -1) {}

    PIX_AVX2 const float* row(const Raster24& work, int y) {
        const int slot = y % count_;
        float* out = floats_.data() + std::ptrdiff_t(slot) * stride_;
        if (tags_[std::size_t(slot)] != y) {
            const std::uint8_t* in = work.row(y);
            int x = 0;
            for (; x + 8 <= bytes_; x += 8) _mm256_storeu_ps(out + x, loadBytes8(in + x));
            for (; x < bytes_; ++x) out[x] = in[x];
            tags_[std::size_t(slot)] = y;
        }
        return out;
    }

private:
    int count_, bytes_;
    std::ptrdiff_t stride_;
    std::vector<float> floats_;
    std::vector<int> tags_;
};

// The widest window of work rows any destination row of [begin, end) reads.
int windowOf(const Contributors& taps, int begin, int end) {
    int widest = 1;
    for (int i = begin; i < end; ++i) {
        int lo = INT32_MAX, hi = -1;
        for (int k = taps.start[i]; k < taps.start[i + 1]; ++k) {
            lo = std::min(lo, taps.index[k]);
            hi = std::max(hi, taps.index[k]);
        }
        if (hi >= lo) widest = std::max(widest, hi - lo + 1);
    }
    return widest;
}

PIX_AVX2 void storeBytes(std::uint8_t* out, int count, __m256 sum) {
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), packBytes(sum));
    for (int j = 0; j < count; ++j) out[j] = bytes[j];
}

// Destination rows from float work rows.
PIX_AVX2 void verticalFromFloats(const Raster24& work, const Raster24& dest, const Contributors& taps,
                                 int rowBegin, int rowEnd, FloatRows& rows) {
    const int bytes = dest.width * 3;
    std::vector<const float*> in;
    for (int i = rowBegin; i < rowEnd; ++i) {
        const int k0 = taps.start[i], k1 = taps.start[i + 1];
        in.clear();
        for (int k = k0; k < k1; ++k) in.push_back(rows.row(work, taps.index[k]));
        const float* w = taps.weight.data() + k0;
        const int n = k1 - k0;
        std::uint8_t* out = dest.row(i);
        int x = 0;
        for (; x + 64 <= bytes; x += 64) {
            __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
            for (int k = 0; k < n; ++k) {
                const __m256 v = _mm256_broadcast_ss(w + k);
                const float* p = in[std::size_t(k)] + x;
                s0 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p), s0);
                s1 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 8), s1);
                s2 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 16), s2);
                s3 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 24), s3);
                s4 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 32), s4);
                s5 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 40), s5);
                s6 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 48), s6);
                s7 = _mm256_fmadd_ps(v, _mm256_loadu_ps(p + 56), s7);
            }
            const __m256 sums[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
            for (int j = 0; j < 8; ++j)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x + 8 * j), packBytes(sums[j]));
        }
        // The float rows are padded to eight: the last group is summed whole
        // and stored as far as the row goes.
        for (; x < bytes; x += 8) {
            __m256 sum = _mm256_setzero_ps();
            for (int k = 0; k < n; ++k)
                sum = _mm256_fmadd_ps(_mm256_broadcast_ss(w + k), _mm256_loadu_ps(in[std::size_t(k)] + x), sum);
            storeBytes(out + x, std::min(8, bytes - x), sum);
        }
    }
}

// Destination rows straight from the work bytes, for windows too tall to
// keep as floats.
PIX_AVX2 void verticalFromBytes(const Raster24& work, const Raster24& dest, const Contributors& taps,
                                int rowBegin, int rowEnd) {
    const int bytes = dest.width * 3;
    for (int i = rowBegin; i < rowEnd; ++i) {
        const int k0 = taps.start[i], k1 = taps.start[i + 1];
        std::uint8_t* out = dest.row(i);
        int x = 0;
        for (; x + 8 <= bytes; x += 8) {
            __m256 s = _mm256_setzero_ps();
            for (int k = k0; k < k1; ++k)
                s = _mm256_fmadd_ps(_mm256_set1_ps(taps.weight[k]), loadBytes8(work.row(taps.index[k]) + x), s);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packBytes(s));
        }
        for (; x < bytes; ++x) {
            float sum = 0;
            for (int k = k0; k < k1; ++k) sum = std::fma(taps.weight[k], float(work.row(taps.index[k])[x]), sum);
            out[x] = toByte(sum);
        }
    }
}

}  // namespace

PIX_AVX2 void verticalAvx2(const Raster24& work, const Raster24& dest, const Contributors& taps,
                           int rowBegin, int rowEnd) {
    const int window = windowOf(taps, rowBegin, rowEnd);
    constexpr std::size_t kMaxFloatBytes = std::size_t(16) << 20;
    if (std::size_t(window) * (std::size_t(dest.width) * 3 + 8) * sizeof(float) <= kMaxFloatBytes) {
        FloatRows rows(window, dest.width * 3);
        verticalFromFloats(work, dest, taps, rowBegin, rowEnd, rows);
    } else {
        verticalFromBytes(work, dest, taps, rowBegin, rowEnd);
    }
}

}  // namespace effects::kernels
