/*
 * Recolours 24-bit rasters, by lookup table where a byte's result depends on that byte alone and
 * by per-pixel arithmetic where the three channels meet. Effects that work in place go through
 * forRows, those from a source to a destination through forRowPairs; both hand ranges of rows to
 * parallelFor. Tables are finished before the rows are split and are only read afterwards, so the
 * ranges share no data that changes.
 */
#include "effects/ColourEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "effects/Parallel.h"

namespace effects {

namespace {

using Lut = std::array<std::uint8_t, 256>;

// Products are formed in 64 bits: the parameters are any 32-bit value, and a
// wrapped product would turn a strong effect into noise.
std::uint8_t clampByte(std::int64_t v) { return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)); }

// A negative height counts as 0; cast directly to an unsigned size it would become enormous.
std::size_t costOf(const Raster24& r) { return r.rowBytes() * std::size_t(std::max(r.height, 0)); }

// Each call of work gets the rows from begin up to but not including end. Ranges may run at the
// same time, so a callback must write only to its own rows.
void forRows(const Raster24& r, const std::function<void(int, int)>& work) {
    if (r.empty()) return;
    parallelFor(r.height, costOf(r), work);
}

// n counts bytes, not pixels: blue, green and red all go through the same table.
void lutRow(std::uint8_t* p, std::size_t n, const Lut& lut) {
    for (std::size_t i = 0; i < n; ++i) p[i] = lut[p[i]];
}

void applyLut(const Raster24& raster, const Lut& lut) {
    forRows(raster, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) lutRow(raster.row(y), raster.rowBytes(), lut);
    });
}

// f runs 256 times however large the raster is. It receives an int, so its intermediate results
// can go below 0 or above 255 before it clamps them.
template <class F>
Lut makeLut(F f) {
    Lut lut{};
    for (int c = 0; c < 256; ++c) lut[c] = f(c);
    return lut;
}

}  // namespace

// With amount 51, c = 200 gives d = 73 × 51 / 255 = 14 and becomes 214, while c = 100 gives d = 5
// and becomes 95. A negative amount makes d negative and pulls both towards 127.
void contrast(const Raster24& raster, std::int32_t amount) {
    applyLut(raster, makeLut([amount](int c) {
                 const std::int64_t d = std::int64_t(std::abs(127 - c)) * amount / 255;
                 return clampByte(c > 127 ? c + d : c - d);
             }));
}

// With amount 51, 200 loses 40 and becomes 160. A negative amount brightens instead: -51 gives
// 240.
void darkness(const Raster24& raster, std::int32_t amount) {
    applyLut(raster, makeLut([amount](int c) {
                 return clampByte(c - std::int64_t(c) * amount / 255);
             }));
}

// The gain is a share of the distance to 255: with amount 51, 200 gains 55 × 51 / 255 = 11 and
// becomes 211.
void lightness(const Raster24& raster, std::int32_t amount) {
    applyLut(raster, makeLut([amount](int c) {
                 return clampByte(c + std::int64_t(255 - c) * amount / 255);
             }));
}

void saturation(const Raster24& raster, std::int32_t amount) {
    // ((c − gray) × amount) div 255 for every difference −255 to 255.
    std::array<std::int64_t, 511> pull{};
    // Stored 255 places up so that negative differences can index the array: -255 lands at 0 and
    // 255 at 510.
    for (int d = -255; d <= 255; ++d) pull[d + 255] = std::int64_t(d) * amount / 255;
    forRows(raster, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = raster.row(y);
            for (int x = 0; x < raster.width; ++x, p += 3) {
                // The average is taken before any byte of the pixel is overwritten. Bytes 30, 60,
                // 120 average 70; with amount 510 the differences double to -80, -20 and 100,
                // giving 0 (clamped from -10), 50 and 170.
                const int gray = (p[0] + p[1] + p[2]) / 3;
                for (int c = 0; c < 3; ++c) p[c] = clampByte(gray + pull[p[c] - gray + 255]);
            }
        }
    });
}

void invert(const Raster24& raster) {
    forRows(raster, [&](int begin, int end) {
        const std::size_t n = raster.rowBytes();
        // XOR with all ones equals 255 − c for every byte, 16 at a time. The loads and stores are
        // the unaligned kind, so a row may start at any address.
        const __m128i ones = _mm_set1_epi8(-1);
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = raster.row(y);
            std::size_t i = 0;
            for (; i + 16 <= n; i += 16) {
                __m128i* q = reinterpret_cast<__m128i*>(p + i);
                _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), ones));
            }
            // The last bytes of a row, fewer than 16, are done singly so that nothing past the row
            // is touched.
            for (; i < n; ++i) p[i] = std::uint8_t(~p[i]);
        }
    });
}

void grayscale(const Raster24& raster) {
    // 30 R + 59 G + 11 B is the luminance in hundredths, exactly. Unless it
    // ends in 50 the extended-precision sum lies at least 0.01 from a half and
    // rounds as the integer does; the halves are settled by the sum itself.
    static const auto weighted = [] {
        // Built once, on the first call. Only sums whose hundredths end in 50 read it.
        std::array<std::array<long double, 256>, 3> t{};
        for (int v = 0; v < 256; ++v) {
            t[0][v] = 0.3L * v;
            t[1][v] = 0.59L * v;
            t[2][v] = 0.11L * v;
        }
        return t;
    }();
    forRows(raster, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = raster.row(y);
            for (int x = 0; x < raster.width; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                // Red 200, green 100 and blue 10 give 6000 + 5900 + 110 = 12010, which the integer
                // branch rounds to 120.
                const int hundredths = 30 * r + 59 * g + 11 * b;
                int lum;
                if (hundredths % 100 != 50)
                    lum = (hundredths + 50) / 100;
                else
                    lum = int(std::nearbyint(weighted[0][r] + weighted[1][g] + weighted[2][b]));
                p[0] = p[1] = p[2] = std::uint8_t(lum);
            }
        }
    });
}

void keepChannel(const Raster24& raster, Channel channel, long double factor) {
    const Lut kept = makeLut([factor](int c) -> std::uint8_t {
        // Both range checks come before the cast, because converting an out-of-range floating
        // value to a byte is undefined. With factor 0.5 and the default rounding mode, 101 gives
        // 50.5 and becomes 50.
        const long double v = std::nearbyint(factor * c);
        if (!(v > 0)) return 0;  // negative factors and NaN
        return v >= 255 ? 255 : std::uint8_t(v);
    });
    const int k = int(channel);
    forRows(raster, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = raster.row(y);
            for (int x = 0; x < raster.width; ++x, p += 3) {
                // Read before the clearing below, which also wipes p[k].
                const std::uint8_t v = kept[p[k]];
                p[0] = p[1] = p[2] = 0;
                p[k] = v;
            }
        }
    });
}

namespace {

// Runs f(sourceRow, destRow, pixels) over the rows both bitmaps have.
void forRowPairs(const Raster24& source, const Raster24& dest,
                 const std::function<void(const std::uint8_t*, std::uint8_t*, int)>& f) {
    // Only the common top-left area is processed; destination pixels outside it keep their
    // content.
    const int width = std::min(source.width, dest.width);
    const int height = std::min(source.height, dest.height);
    if (width <= 0 || height <= 0) return;
    parallelFor(height, std::size_t(width) * 3 * std::size_t(height), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) f(source.row(y), dest.row(y), width);
    });
}

}  // namespace

void posterize(const Raster24& source, const Raster24& dest, std::int32_t step) {
    // The identity table is what step 0 uses, which also keeps the division below from ever seeing
    // a zero.
    Lut lut = makeLut([](int c) { return std::uint8_t(c); });
    if (step != 0)
        lut = makeLut([step](int c) {
            // With step 170, 255 / 170 = 1.5 rounds to 2 and 340 is clamped to 255. A negative
            // step gives the same results as its positive twin, since the quotient's sign cancels
            // in the product.
            const long double q = std::nearbyint(static_cast<long double>(c) / step);
            return clampByte(std::int64_t(q) * step);
        });
    forRowPairs(source, dest, [&](const std::uint8_t* s, std::uint8_t* d, int width) {
        for (int i = 0; i < width * 3; ++i) d[i] = lut[s[i]];
    });
}

void solorize(const Raster24& source, const Raster24& dest, std::int32_t threshold) {
    forRowPairs(source, dest, [&](const std::uint8_t* s, std::uint8_t* d, int width) {
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            const int avg = (s[0] + s[1] + s[2]) / 3;
            // The comparison is strict: an average equal to the threshold is copied. A threshold
            // of 255 or more copies every pixel, a negative one inverts every pixel.
            const std::uint8_t mask = avg > threshold ? 0xFF : 0x00;
            d[0] = s[0] ^ mask;
            d[1] = s[1] ^ mask;
            d[2] = s[2] ^ mask;
        }
    });
}

}  // namespace effects
