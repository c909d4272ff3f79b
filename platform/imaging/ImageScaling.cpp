#include "platform/imaging/ImageScaling.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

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

// One source row through the horizontal taps into `out` (4 bytes per output
// pixel, B G R A, alpha-multiplied).
void horizontal(const std::uint32_t* row, const Taps& tx, bool alpha, std::uint8_t* out, std::vector<std::uint32_t>& scratch) {
    const std::uint32_t* src = row;
    if (alpha) {
        // Only the span the taps reach is multiplied.
        const int lo = tx.first.front(), hi = tx.first.back() + tx.count;
        scratch.resize(std::size_t(hi - lo));
        for (int x = lo; x < hi; ++x) scratch[std::size_t(x - lo)] = premultiplied(row[x]);
        src = scratch.data() - lo;
    }
    const std::size_t n = tx.first.size();
    const int count = tx.count;
    for (std::size_t i = 0; i < n; ++i, out += 4) {
        const std::uint32_t* s = src + tx.first[i];
        const std::int32_t* w = tx.w.data() + i * std::size_t(count);
        std::int32_t b = 0, g = 0, r = 0, a = 0;
        for (int k = 0; k < count; ++k) {
            const std::uint32_t p = s[k];
            const std::int32_t wk = w[k];
            b += std::int32_t(p & 0xFF) * wk;
            g += std::int32_t((p >> 8) & 0xFF) * wk;
            r += std::int32_t((p >> 16) & 0xFF) * wk;
            a += std::int32_t(p >> 24) * wk;
        }
        out[0] = clampByte(b), out[1] = clampByte(g), out[2] = clampByte(r), out[3] = clampByte(a);
    }
}

// The source rectangle scaled to the output rectangle [ox0, ox1) x [oy0, oy1)
// of a dw x dh drawing; `emit(y, row)` receives each output row, B G R A
// bytes multiplied by alpha.
template <class Emit>
void resample(const GpBitmap& source, int sx, int sy, int sw, int sh, int dw, int dh, int ox0, int ox1, int oy0,
              int oy1, Kernel k, Emit&& emit) {
    // Taps that run past the source's edge never occur: runs are cut at the
    // rectangle's edges, and the last run is padded only with zero weights,
    // so reads stay inside by moving the padded run's start back.
    Taps tx = tapsFor(dw, ox0, ox1, sx, sw, k);
    Taps ty = tapsFor(dh, oy0, oy1, sy, sh, k);
    auto fit = [](Taps& t, int start, int length) {
        if (t.count > length) {  // fewer source pixels than taps: widen nothing, pad at the end
            const int old = t.count;
            std::vector<std::int32_t> w(t.first.size() * std::size_t(length), 0);
            for (std::size_t i = 0; i < t.first.size(); ++i) {
                const int shift = t.first[i] - start;
                for (int s = 0; s < old; ++s)
                    if (t.w[i * std::size_t(old) + std::size_t(s)] != 0)
                        w[i * std::size_t(length) + std::size_t(shift + s)] += t.w[i * std::size_t(old) + std::size_t(s)];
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
    };
    fit(tx, sx, sw);
    fit(ty, sy, sh);

    const bool alpha = hasAlpha(source.pixelFormat());
    const int outW = ox1 - ox0;
    const int rowLo = ty.first.front(), rowHi = ty.first.back() + ty.count;
    // The horizontal pass is kept for a window of source rows only: the rows
    // the next output rows still need.
    const std::size_t pitch = std::size_t(outW) * 4;
    std::vector<std::uint8_t> window;
    std::vector<int> rowOf;  // source row held in each window slot
    const int slots = std::min(rowHi - rowLo, ty.count + 1 + int(std::ceil(double(sh) / dh)) * 2);
    window.resize(pitch * std::size_t(slots));
    rowOf.assign(std::size_t(slots), -1);
    std::vector<std::uint32_t> scratch;
    std::vector<std::int32_t> sum(pitch);
    std::vector<std::uint8_t> line(pitch);
    auto slotFor = [&](int y) -> const std::uint8_t* {
        const std::size_t slot = std::size_t((y - rowLo) % slots);
        std::uint8_t* p = window.data() + slot * pitch;
        if (rowOf[slot] != y) {
            horizontal(source.row(y), tx, alpha, p, scratch);
            rowOf[slot] = y;
        }
        return p;
    };
    for (int i = 0; i < oy1 - oy0; ++i) {
        std::fill(sum.begin(), sum.end(), 0);
        const std::int32_t* w = ty.w.data() + std::size_t(i) * std::size_t(ty.count);
        for (int t = 0; t < ty.count; ++t) {
            if (w[t] == 0) continue;
            const std::uint8_t* src = slotFor(ty.first[std::size_t(i)] + t);
            const std::int32_t wt = w[t];
            for (std::size_t c = 0; c < pitch; ++c) sum[c] += std::int32_t(src[c]) * wt;
        }
        for (std::size_t c = 0; c < pitch; c += 4) {
            const std::uint8_t a = clampByte(sum[c + 3]);
            line[c + 3] = a;
            for (int j = 0; j < 3; ++j) line[c + std::size_t(j)] = std::min(clampByte(sum[c + std::size_t(j)]), a);
        }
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
