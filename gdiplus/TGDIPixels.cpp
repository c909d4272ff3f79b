// The GDI object's locked pixels: LockBits lends a rectangle of the held
// image as 24-bit rows (blue, green, red), the adjustments rewrite those rows
// in place, UnlockBits puts them back into the image. With nothing locked the
// adjustments change nothing.
//
// The colour routines are the effect routines of the Image object: their
// arithmetic is the same, products in 64 bits so that amounts far past 255
// overshoot in the direction of 255 instead of wrapping into noise.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "effects/ColourEffects.h"
#include "effects/SpatialEffects.h"
#include "gdiplus/TGDI.h"

namespace {

// Sepia's fixed hue and saturation: 120/255 and 80/255.
constexpr double kSepiaHue = 120.0 / 255.0;
constexpr double kSepiaSaturation = 80.0 / 255.0;

std::uint8_t round255(double v) { return std::uint8_t(std::clamp(std::nearbyint(255.0 * v), 0.0, 255.0)); }

// The standard HSL-to-RGB step for one channel.
double hueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

// Blue, green and red of the sepia tone of a pixel whose largest byte is hi
// and smallest lo: the tone depends on those two alone, so it is worked out
// once for each pair, in double precision exactly as per pixel.
using Tone = std::array<std::uint8_t, 3>;

const std::vector<Tone>& sepiaTones() {
    static const std::vector<Tone> tones = [] {
        std::vector<Tone> t(256 * 256);
        for (int hi = 0; hi < 256; ++hi)
            for (int lo = 0; lo <= hi; ++lo) {
                const double L = (hi / 255.0 + lo / 255.0) / 2;
                const double q = L <= 0.5 ? L * (1 + kSepiaSaturation) : L + kSepiaSaturation - L * kSepiaSaturation;
                const double p = 2 * L - q;
                t[std::size_t(hi * 256 + lo)] = {round255(hueToChannel(p, q, kSepiaHue + 1.0 / 3.0)),
                                                 round255(hueToChannel(p, q, kSepiaHue)),
                                                 round255(hueToChannel(p, q, kSepiaHue - 1.0 / 3.0))};
            }
        return t;
    }();
    return tones;
}

}  // namespace

void TGDI::forgetLock() noexcept { locked_ = imaging::BitmapData{}; }

std::int32_t TGDI::lockBits(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    imaging::GpBitmap& image = held();
    // The rest of the image from X and Y; a size past what 32 bits hold is
    // refused like any rectangle outside the image.
    auto rest = [](long long size, std::int32_t from) {
        return std::int32_t(std::clamp<long long>(size - from, INT32_MIN, INT32_MAX));
    };
    const imaging::Rect rect{X, Y, w == -1 ? rest(image.width(), X) : w, h == -1 ? rest(image.height(), Y) : h};
    return imaging::lockBits(image, rect, imaging::ImageLockModeRead | imaging::ImageLockModeWrite,
                             imaging::PixelFormat24bppRGB, locked_);
}

std::int32_t TGDI::unlockBits() {
    const imaging::Status status = imaging::unlockBits(held(), locked_);
    forgetLock();
    return status;
}

namespace {

effects::Raster24 rowsOf(const imaging::BitmapData& d) {
    return {static_cast<std::uint8_t*>(d.Scan0), int(d.Width), int(d.Height), d.Stride};
}

}  // namespace

void TGDI::grayscale() { effects::grayscale(rowsOf(locked_)); }
void TGDI::contrast(std::int32_t Amount) { effects::contrast(rowsOf(locked_), Amount); }
// m + ((c - m) x Amount) div 255, clamped, with m the pixel's mean: the
// pull of every difference from the mean, and the clamping, come from
// tables. A pull beyond 256 either way clamps alike, so it is kept there.
void TGDI::saturation(std::int32_t Amount) {
    const effects::Raster24 rows = rowsOf(locked_);
    if (rows.empty()) return;
    std::array<std::int16_t, 511> pull{};
    for (int d = -255; d <= 255; ++d)
        pull[std::size_t(d + 255)] = std::int16_t(std::clamp<std::int64_t>(std::int64_t(d) * Amount / 255, -256, 256));
    std::array<std::uint8_t, 768> clamped{};  // m + pull, offset by 256
    for (int v = 0; v < 768; ++v) clamped[std::size_t(v)] = std::uint8_t(std::clamp(v - 256, 0, 255));
    std::array<std::uint8_t, 766> mean{};
    for (int sum = 0; sum < 766; ++sum) mean[std::size_t(sum)] = std::uint8_t(sum / 3);
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* p = rows.row(y);
        for (int x = 0; x < rows.width; ++x, p += 3) {
            const int m = mean[std::size_t(p[0] + p[1] + p[2])];
            const std::int16_t* from = pull.data() + 255 - m;
            const std::uint8_t* to = clamped.data() + 256 + m;
            p[0] = to[from[p[0]]], p[1] = to[from[p[1]]], p[2] = to[from[p[2]]];
        }
    }
}
void TGDI::darkness(std::int32_t Amount) { effects::darkness(rowsOf(locked_), Amount); }
void TGDI::lightness(std::int32_t Amount) { effects::lightness(rowsOf(locked_), Amount); }
void TGDI::invert() { effects::invert(rowsOf(locked_)); }
void TGDI::mosaic(std::int32_t Size) { effects::mosaic(rowsOf(locked_), Size); }
void TGDI::emboss() { effects::emboss(rowsOf(locked_)); }

void TGDI::solorize(std::int32_t Amount) {
    const effects::Raster24 rows = rowsOf(locked_);
    effects::solorize(rows, rows, Amount);
}

void TGDI::posterize(std::int32_t Amount) {
    // An Amount of 0 is a step of 1: every level kept.
    const effects::Raster24 rows = rowsOf(locked_);
    effects::posterize(rows, rows, Amount == 0 ? 1 : Amount);
}

// Every byte moves by Value, clamped: a positive Value brightens, a negative
// one darkens, and 255 or -255 make the region white or black.
void TGDI::brightness(std::int32_t Value) {
    const effects::Raster24 rows = rowsOf(locked_);
    if (rows.empty()) return;
    std::array<std::uint8_t, 256> lut{};
    for (int c = 0; c < 256; ++c) lut[std::size_t(c)] = std::uint8_t(std::clamp<std::int64_t>(std::int64_t(c) + Value, 0, 255));
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* p = rows.row(y);
        for (std::size_t i = 0; i < rows.rowBytes(); ++i) p[i] = lut[p[i]];
    }
}

void TGDI::sepia() {
    const effects::Raster24 rows = rowsOf(locked_);
    if (rows.empty()) return;
    const auto& tones = sepiaTones();
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* p = rows.row(y);
        for (int x = 0; x < rows.width; ++x, p += 3) {
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            const Tone& tone = tones[std::size_t(hi * 256 + lo)];
            p[0] = tone[0], p[1] = tone[1], p[2] = tone[2];
        }
    }
}
