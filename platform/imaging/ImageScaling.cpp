#include "platform/imaging/ImageScaling.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <emmintrin.h>

namespace imaging {

namespace {

constexpr int kBits = 14;  // fixed-point weights: 1.0 is 1 << kBits
constexpr std::int32_t kOne = 1 << kBits;

enum class Kernel { Nearest, Triangle, Cubic };

Kernel kernelOf(InterpolationMode mode) {
    switch (mode) {
        case InterpolationModeNearestNeighbor: return Kernel::Nearest;
        case InterpolationModeBicubic:
        case InterpolationModeHighQuality:
        case InterpolationModeHighQualityBicubic: return Kernel::Cubic;
        default: return Kernel::Triangle;
    }
}

double support(Kernel k) { return k == Kernel::Cubic ? 2.0 : 1.0; }

double weight(Kernel k, double x) {
    x = std::fabs(x);
    if (k == Kernel::Triangle) return x < 1 ? 1 - x : 0;
    constexpr double a = -0.5;
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// For each output position of one axis: the first source index and the
// fixed-point weights of the source run that makes it.
struct Taps {
    int count = 0;                 // taps per output position (runs are padded with zero weights)
    std::vector<int> first;        // absolute source index of each run
    std::vector<std::int32_t> w;   // count weights per output position
};

// Output positions [from, to) of a run of `out` pixels drawn from the source
// pixels [start, start + length).
Taps tapsFor(int out, int from, int to, int start, int length, Kernel k) {
    Taps t;
    const double scale = double(length) / out;
    const int n = to - from;
    t.first.resize(std::size_t(n));
    if (k == Kernel::Nearest) {
        t.count = 1;
        t.w.assign(std::size_t(n), kOne);
        for (int i = 0; i < n; ++i)
            t.first[std::size_t(i)] = start + std::clamp(int(std::floor((from + i + 0.5) * scale)), 0, length - 1);
        return t;
    }
    const double widen = std::max(1.0, scale);
    const double reach = support(k) * widen;
    t.count = int(std::ceil(reach)) * 2 + 1;
    t.w.assign(std::size_t(n) * std::size_t(t.count), 0);
    std::vector<double> f(std::size_t(t.count));
    for (int i = 0; i < n; ++i) {
        const double centre = (from + i + 0.5) * scale;  // relative to start
        int lo = std::max(0, int(std::floor(centre - reach)));
        int hi = std::min(length, int(std::ceil(centre + reach)));
        if (hi - lo > t.count) hi = lo + t.count;
        double sum = 0;
        for (int s = lo; s < hi; ++s) sum += f[std::size_t(s - lo)] = weight(k, (s + 0.5 - centre) / widen);
        if (sum == 0) {  // a centre beyond every tap: take the nearest pixel
            lo = std::clamp(int(centre), 0, length - 1), hi = lo + 1;
            f[0] = sum = 1;
        }
        std::int32_t* w = t.w.data() + std::size_t(i) * std::size_t(t.count);
        std::int32_t total = 0;
        int biggest = 0;
        for (int s = 0; s < hi - lo; ++s) {
            w[s] = std::int32_t(std::lround(f[std::size_t(s)] / sum * kOne));
            total += w[s];
            if (w[s] > w[biggest]) biggest = s;
        }
        w[biggest] += kOne - total;  // the weights add up to exactly one
        t.first[std::size_t(i)] = start + lo;
    }
    return t;
}

inline std::uint8_t clampByte(std::int32_t sum) {
    sum = (sum + (kOne >> 1)) >> kBits;
    return std::uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

std::uint32_t premultiplied(std::uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const unsigned r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Moves a run's padded zero weights so its reads stay inside [start, start +
// length): runs are cut at the rectangle's edges, and only the padding can
// reach past them.
void fit(Taps& t, int start, int length) {
    if (t.count > length) {  // fewer source pixels than taps: one run of them all
        const int old = t.count;
        std::vector<std::int32_t> w(t.first.size() * std::size_t(length), 0);
        for (std::size_t i = 0; i < t.first.size(); ++i) {
            const int shift = t.first[i] - start;
            for (int s = 0; s < old; ++s)
                if (const std::int32_t v = t.w[i * std::size_t(old) + std::size_t(s)]; v != 0)
                    w[i * std::size_t(length) + std::size_t(shift + s)] += v;
            t.first[i] = start;
        }
        t.w = std::move(w);
        t.count = length;
        return;
    }
    for (std::size_t i = 0; i < t.first.size(); ++i) {
        const int over = t.first[i] + t.count - (start + length);
        if (over <= 0) continue;
        std::int32_t* w = t.w.data() + i * std::size_t(t.count);
        std::copy_backward(w, w + t.count - over, w + t.count);
        std::fill(w, w + over, 0);
        t.first[i] -= over;
    }
}

// One output row of the vertical pass: `n` bytes of `count` source rows
// weighed and added, rounded and limited to 0-255. Two rows at a time go
// through one multiply-add of 16-bit values: bytes interleaved with the next
// row's, weights paired.
void vertical(const std::uint8_t* const* rows, const std::int32_t* w, int count, std::size_t n, std::uint8_t* out) {
    std::size_t c = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(kOne >> 1);
    for (; c + 16 <= n; c += 16) {
        __m128i s0 = half, s1 = half, s2 = half, s3 = half;
        for (int t = 0; t < count; t += 2) {
            const bool pair = t + 1 < count;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + c));
            const __m128i b = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + c)) : zero;
            const __m128i wp = _mm_set1_epi32(int((std::uint32_t(std::uint16_t(pair ? w[t + 1] : 0)) << 16) |
                                                  std::uint16_t(w[t])));
            const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), wp));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), wp));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), wp));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), wp));
        }
        s0 = _mm_srai_epi32(s0, kBits), s1 = _mm_srai_epi32(s1, kBits);
        s2 = _mm_srai_epi32(s2, kBits), s3 = _mm_srai_epi32(s3, kBits);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), packed);
    }
    for (; c < n; ++c) {
        std::int32_t sum = 0;
        for (int t = 0; t < count; ++t) sum += std::int32_t(rows[t][c]) * w[t];
        out[c] = clampByte(sum);
    }
}

// One row of the horizontal pass: B G R A pixels through the taps, colour
// limited to the alpha it is multiplied by.
void horizontal(const std::uint8_t* row, const Taps& tx, int columnBase, std::uint8_t* out) {
    const std::size_t n = tx.first.size();
    const int count = tx.count;
    for (std::size_t i = 0; i < n; ++i, out += 4) {
        const std::uint8_t* s = row + std::size_t(tx.first[i] - columnBase) * 4;
        const std::int32_t* w = tx.w.data() + i * std::size_t(count);
        std::int32_t b = 0, g = 0, r = 0, a = 0;
        for (int k = 0; k < count; ++k, s += 4) {
            const std::int32_t wk = w[k];
            b += std::int32_t(s[0]) * wk;
            g += std::int32_t(s[1]) * wk;
            r += std::int32_t(s[2]) * wk;
            a += std::int32_t(s[3]) * wk;
        }
        const std::uint8_t alpha = clampByte(a);
        out[0] = std::min(clampByte(b), alpha), out[1] = std::min(clampByte(g), alpha);
        out[2] = std::min(clampByte(r), alpha), out[3] = alpha;
    }
}

// The source rectangle scaled to the output rectangle [ox0, ox1) x [oy0, oy1)
// of a dw x dh drawing; `emit(y, row)` receives each output row, B G R A
// bytes multiplied by alpha. The vertical pass runs first, over whole rows
// at once; the horizontal pass then works on one row of source width.
template <class Emit>
void resample(const GpBitmap& source, int sx, int sy, int sw, int sh, int dw, int dh, int ox0, int ox1, int oy0,
              int oy1, Kernel k, Emit&& emit) {
    Taps tx = tapsFor(dw, ox0, ox1, sx, sw, k);
    Taps ty = tapsFor(dh, oy0, oy1, sy, sh, k);
    fit(tx, sx, sw);
    fit(ty, sy, sh);

    // Only the columns the horizontal taps reach go through the vertical pass.
    const int colLo = tx.first.front(), colHi = tx.first.back() + tx.count;
    const std::size_t bytes = std::size_t(colHi - colLo) * 4;
    const bool alpha = hasAlpha(source.pixelFormat());

    // Rows of an image with alpha are multiplied by it once each, kept in a
    // window of the rows the next output rows still need.
    const int slots = alpha ? std::min(sh, ty.count + 1 + int(std::ceil(double(sh) / dh)) * 2) : 0;
    std::vector<std::uint32_t> window(std::size_t(slots) * std::size_t(colHi - colLo));
    std::vector<int> rowOf(std::size_t(slots), -1);
    auto rowAt = [&](int y) -> const std::uint8_t* {
        const std::uint32_t* src = source.row(y) + colLo;
        if (!alpha) return reinterpret_cast<const std::uint8_t*>(src);
        const std::size_t slot = std::size_t((y - sy) % slots);
        std::uint32_t* p = window.data() + slot * std::size_t(colHi - colLo);
        if (rowOf[slot] != y) {
            for (int x = 0; x < colHi - colLo; ++x) p[x] = premultiplied(src[x]);
            rowOf[slot] = y;
        }
        return reinterpret_cast<const std::uint8_t*>(p);
    };

    std::vector<const std::uint8_t*> rows(std::size_t(ty.count));
    std::vector<std::uint8_t> column(bytes), line(std::size_t(ox1 - ox0) * 4);
    std::vector<std::int32_t> live(std::size_t(ty.count));
    for (int i = 0; i < oy1 - oy0; ++i) {
        const std::int32_t* w = ty.w.data() + std::size_t(i) * std::size_t(ty.count);
        int used = 0;  // rows of zero weight are left out
        for (int t = 0; t < ty.count; ++t)
            if (w[t] != 0) {
                rows[std::size_t(used)] = rowAt(ty.first[std::size_t(i)] + t);
                live[std::size_t(used++)] = w[t];
            }
        vertical(rows.data(), live.data(), used, bytes, column.data());
        horizontal(column.data(), tx, colLo, line.data());
        emit(oy0 + i, line.data());
    }
}

// Blends an alpha-multiplied B G R A pixel over a straight ARGB one.
std::uint32_t over(const std::uint8_t* s, std::uint32_t d, bool targetAlpha) {
    const unsigned a = s[3];
    if (a == 255) return 0xFF000000u | unsigned(s[2]) << 16 | unsigned(s[1]) << 8 | s[0];
    const unsigned keep = 255 - a;
    const unsigned da = targetAlpha ? d >> 24 : 255;
    const unsigned outA = a + (da * keep + 127) / 255;
    if (outA == 0) return 0;
    auto ch = [&](unsigned sc, unsigned dc) {
        const unsigned premul = sc * 255 + dc * da * keep / 255;  // scaled by 255
        return std::min(255u, (premul + outA / 2) / outA);
    };
    return outA << 24 | ch(s[2], (d >> 16) & 0xFF) << 16 | ch(s[1], (d >> 8) & 0xFF) << 8 | ch(s[0], d & 0xFF);
}

}  // namespace

bool validInterpolationMode(std::int32_t mode) { return mode >= 0 && mode <= 7; }

Status drawImageRectRect(GpBitmap& target, int dx, int dy, int dw, int dh, const GpBitmap& source, int sx, int sy,
                         int sw, int sh, InterpolationMode mode) {
    if (source.empty()) return InvalidParameter;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || target.empty()) return Ok;
    const bool targetAlpha = hasAlpha(target.pixelFormat());
    if (dw == sw && dh == sh) {
        // Same size: an exact copy of what the source has of the rectangle.
        const long long x0 = std::max({0LL, (long long)dx, (long long)dx - sx}),
                        x1 = std::min({(long long)target.width(), (long long)dx + dw, (long long)dx - sx + source.width()});
        const long long y0 = std::max({0LL, (long long)dy, (long long)dy - sy}),
                        y1 = std::min({(long long)target.height(), (long long)dy + dh, (long long)dy - sy + source.height()});
        for (long long y = y0; y < y1; ++y) {
            const std::uint32_t* s = source.row(int(y - dy + sy));
            std::uint32_t* d = target.row(int(y));
            for (long long x = x0; x < x1; ++x) {
                const std::uint32_t p = s[x - dx + sx];
                if (p >> 24 == 255) {
                    d[x] = p;
                    continue;
                }
                const std::uint32_t m = premultiplied(p);
                const std::uint8_t bytes[4] = {std::uint8_t(m), std::uint8_t(m >> 8), std::uint8_t(m >> 16), std::uint8_t(m >> 24)};
                d[x] = over(bytes, d[x], targetAlpha);
            }
        }
        return Ok;
    }
    if (sx < 0 || sy < 0 || (long long)sx + sw > source.width() || (long long)sy + sh > source.height())
        return InvalidParameter;
    const int ox0 = int(std::clamp<long long>(-(long long)dx, 0, dw)), ox1 = int(std::clamp<long long>((long long)target.width() - dx, 0, dw));
    const int oy0 = int(std::clamp<long long>(-(long long)dy, 0, dh)), oy1 = int(std::clamp<long long>((long long)target.height() - dy, 0, dh));
    if (ox0 >= ox1 || oy0 >= oy1) return Ok;
    try {
        resample(source, sx, sy, sw, sh, dw, dh, ox0, ox1, oy0, oy1, kernelOf(mode), [&](int y, const std::uint8_t* line) {
            std::uint32_t* d = target.row(dy + y) + dx + ox0;
            for (int x = 0; x < ox1 - ox0; ++x, line += 4) d[x] = over(line, d[x], targetAlpha);
        });
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return Ok;
}

Status imageThumbnail(const GpBitmap& source, int width, int height, GpBitmap& out) {
    out = GpBitmap();
    if (source.empty()) return InvalidParameter;
    GpBitmap thumb;
    if (const Status s = createBitmap(width, height, PixelFormat32bppARGB, thumb); s != Ok) return s;
    try {
        resample(source, 0, 0, source.width(), source.height(), width, height, 0, width, 0, height, Kernel::Triangle,
                 [&](int y, const std::uint8_t* line) {
                     std::uint32_t* d = thumb.row(y);
                     for (int x = 0; x < width; ++x, line += 4) {
                         const unsigned a = line[3];
                         auto un = [a](unsigned c) { return a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a); };
                         d[x] = a == 0 ? 0 : a << 24 | un(line[2]) << 16 | un(line[1]) << 8 | un(line[0]);
                     }
                 });
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    thumb.setResolution(source.horizontalResolution(), source.verticalResolution());
    out = std::move(thumb);
    return Ok;
}

Status rotateFlip(GpBitmap& image, std::int32_t type) {
    if (image.empty() || type < 0 || type > 7) return InvalidParameter;
    if (image.lock()) return WrongState;
    const int turns = type & 3;
    const bool mirror = type >= 4;
    const int w = image.width(), h = image.height();
    const bool swap = turns & 1;
    GpBitmap turned;
    try {
        turned = GpBitmap(swap ? h : w, swap ? w : h, image.pixelFormat());
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    const int tw = turned.width(), th = turned.height();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = image.row(y);
        for (int x = 0; x < w; ++x) {
            int nx, ny;
            switch (turns) {
                case 0: nx = x, ny = y; break;
                case 1: nx = h - 1 - y, ny = x; break;  // a quarter turn clockwise
                case 2: nx = w - 1 - x, ny = h - 1 - y; break;
                default: nx = y, ny = w - 1 - x; break;
            }
            if (mirror) nx = tw - 1 - nx;
            turned.row(ny)[nx] = s[x];
        }
    }
    (void)th;
    turned.setResolution(swap ? image.verticalResolution() : image.horizontalResolution(),
                         swap ? image.horizontalResolution() : image.verticalResolution());
    image = std::move(turned);
    return Ok;
}

}  // namespace imaging
