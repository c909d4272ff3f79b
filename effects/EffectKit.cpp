/*
 * Runs picture effects on bitmaps, chosen by name from a table, along with the resampling, turning
 * and masking they and other callers need. applyEffect lowers the name, finds its entry and runs
 * it. Most entries convert the raster to 24 bits and pass a view of its rows to a pixel routine,
 * some with a copy as the source, and others draw through the canvas. The views own no memory, so
 * each is used while its bitmap is alive and its format and size stay unchanged.
 */
#include "effects/EffectKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "effects/ColourEffects.h"
#include "effects/Pixels24.h"
#include "effects/Random.h"
#include "effects/Resampler.h"
#include "effects/SpatialEffects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/TCanvas.h"
#include "platform/ole/Error.h"

namespace effects {

namespace {

using gdi::PixelFormat;
using gdi::TBitmap;

// The bitmap's rows as a 24-bit view, converting it first.
Raster24 rows24(TBitmap& bitmap) {
    // The conversion changes the caller's bitmap for good, and it happens even when there are no
    // pixels to view.
    bitmap.setPixelFormat(PixelFormat::Bits24);
    if (bitmap.empty()) return Raster24{};
    return Raster24{bitmap.bits(), bitmap.width(), bitmap.height(), bitmap.stride()};
}

// A copy of the raster to read from while the raster is written; freed when
// the effect ends, also when it fails.
TBitmap sourceCopy(const TBitmap& raster) { return TBitmap(raster); }

}  // namespace

std::string effectKey(std::string_view name) {
    std::string key(name);
    // Only the ASCII letters are lowered, whatever the locale; other bytes pass through unchanged.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::optional<ResampleFilter> filterOfMethod(std::int32_t method) {
    // The unsigned cast turns negative numbers into huge ones, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    const auto m = std::uint32_t(method);
    if (m < std::uint32_t(kResampleFilterCount)) return ResampleFilter(int(m));
    return std::nullopt;
}

void resampleBitmap(TBitmap& source, TBitmap& dest, ResampleFilter filter, float halfWidth) {
    // The destination's present size is the target size. Unlike resampleTo, this function converts
    // the caller's source to 24 bits as well.
    if (source.width() < 1 || source.height() < 1) throw ole::Error("Source bitmap too small");
    // The work raster first, so that a size that cannot be had changes nothing.
    Pixels24 work(std::max(dest.width(), 0), source.height(), false);
    const Raster24 from = rows24(source);
    const Raster24 to = rows24(dest);
    resample(from, to, work.view(), filter, halfWidth);
}

void resampleTo(const TBitmap& source, TBitmap& dest, int width, int height, ResampleFilter filter,
                float halfWidth) {
    if (source.width() < 1 || source.height() < 1) throw ole::Error("Source bitmap too small");
    // Rows that are already 24-bit are read in place. Any other source is first drawn into a
    // 24-bit copy, so the caller's source keeps its format.
    const bool as24 = !source.isDevice() && source.bitsPerPixel() == 24;
    TBitmap picture;
    // The new picture starts unfilled because the resampler writes its pixels; only the palette,
    // transparent colour and header kind are carried over from the source.
    picture.assignUnfilled(width, height, 24, as24 ? source.palette() : std::vector<gdi::RGBQuad>{});
    picture.setTransparentColor(source.transparentColor());
    if (as24) picture.setOs2Header(source.os2Header());
    if (!picture.empty()) {
        TBitmap copy;
        if (!as24) {
            copy.assignUnfilled(source.width(), source.height(), 24);
            gdi::blit(copy, 0, 0, source);
        }
        const TBitmap& from = as24 ? source : copy;
        // Only read: the view lends the rows to the resampler's source side.
        const Raster24 in{const_cast<std::uint8_t*>(from.bits()), from.width(), from.height(), from.stride()};
        resample(in, Raster24{picture.bits(), width, height, picture.stride()}, filter, halfWidth);
    }
    // Swapped in last: a failure anywhere above leaves dest as it was, and dest may be the same
    // bitmap as source, which is no longer read here.
    dest.swapPicture(picture);
}

void sprayBitmap(TBitmap& raster, std::int32_t radius) {
    Random& random = Random::shared();
    if (raster.pixelFormat() == PixelFormat::Bits24) {
        spray(rows24(raster), radius, random);
        raster.changed();
        return;
    }
    // Any other format through the pixel colours, as the canvas reads and
    // writes them; the same draws, the same order.
    const std::int64_t w = raster.width(), h = raster.height();
    // Nothing moves at this radius, but the generator is shared, so it is still advanced by the
    // three draws per pixel the loop would make. A 10 by 4 raster skips 120, and later effects see
    // the same sequence either way.
    if (radius <= 1) {
        random.skip(std::uint64_t(std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0)) * 3);
        return;
    }
    gdi::TCanvas& canvas = raster.canvas();
    // Columns are the outer loop, and the order matters twice: it fixes which draws belong to
    // which pixel, and since the canvas is read while it is written, a pixel may pick up one that
    // was already replaced.
    for (std::int64_t x = 0; x < w; ++x)
        for (std::int64_t y = 0; y < h; ++y) {
            const std::uint32_t d = random.draw(std::uint32_t(radius));
            const std::uint32_t dx = random.draw(2 * d);
            const std::uint32_t dy = random.draw(2 * d);
            // For x = 10, d = 3 and dx = 5 the colour comes from column 8. A position outside the
            // raster leaves the pixel as it is, with its draws already spent.
            const std::int64_t sx = x + d - std::int64_t(dx), sy = y + d - std::int64_t(dy);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                canvas.setPixel(int(x), int(y), canvas.pixel(int(sx), int(sy)));
        }
}

void texturize(TBitmap& raster, std::int32_t tileLimit, bool overlap) {
    // At most half of each side: a 100 by 60 raster with a limit of 50 gets tiles of 30.
    const int tile = std::min({tileLimit, raster.width() / 2, raster.height() / 2});
    // No tile to repeat (a limit of 0 or below, or a raster under 2 pixels):
    // the picture stays as it is.
    if (tile <= 0) return;
    TBitmap small;
    small.setSize(tile, tile);
    // The reduced picture is taken before any tile is painted, because the tiles overwrite the
    // raster it comes from.
    small.canvas().stretchDraw(gdi::Rect{0, 0, tile, tile}, raster);
    // Overlapping tiles advance by two thirds of their size, 20 for a tile of 30. The smallest
    // tile, 1, still gives a step of 1, so the loops below always move on.
    const int step = overlap ? int(std::nearbyint(2.0L * tile / 3)) : tile;
    gdi::TCanvas& canvas = raster.canvas();
    for (std::int64_t y = 0; y < raster.height(); y += step)
        for (std::int64_t x = 0; x < raster.width(); x += step) canvas.draw(int(x), int(y), small);
}

void maskOval(TBitmap& raster, gdi::TColor colour) {
    const gdi::TColor rgb = gdi::colorToRGB(colour);
    // The colour holds red in its lowest byte, while the rows store blue first; hence the separate
    // bytes and their reversed order when written.
    const std::uint8_t red = std::uint8_t(rgb), green = std::uint8_t(rgb >> 8), blue = std::uint8_t(rgb >> 16);
    if (raster.empty()) {
        // Called for its conversion alone, so an empty raster also ends up in the 24-bit format.
        rows24(raster);
        return;
    }
    TBitmap mask;
    mask.assign(raster.width(), raster.height(), 24);  // all black
    gdi::TCanvas& pencil = mask.canvas();
    pencil.brush().setStyle(gdi::BrushStyle::Solid);
    // 255 is pure red, which sets byte 2 of each pixel in the ellipse. The pen uses the same
    // colour, so the outline counts as inside; pixels whose byte 2 stays 0 are painted over below.
    pencil.brush().setColor(255);
    pencil.pen().setColor(255);
    pencil.pen().setStyle(gdi::PenStyle::Solid);
    pencil.pen().setMode(gdi::PenMode::Copy);
    pencil.pen().setWidth(1);
    pencil.ellipse(0, 0, raster.width(), raster.height());
    const Raster24 out = rows24(raster);
    const Raster24 in = rows24(mask);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* m = in.row(y);
        std::uint8_t* p = out.row(y);
        for (int x = 0; x < out.width; ++x, m += 3, p += 3)
            if (m[2] == 0) {
                p[0] = blue;
                p[1] = green;
                p[2] = red;
            }
    }
}

void maskMandelbrot(TBitmap& raster, std::int32_t threshold) {
    if (raster.empty()) return;
    TBitmap mask;
    mask.assign(raster.width(), raster.height(), 24);
    mandelbrotMask(rows24(mask), threshold);
    // White lets the picture through; black paints it.
    raster.canvas().drawTransparent(0, 0, mask, 0xFFFFFF);
}

// The destination takes the source's sides swapped, 30 by 40 for a source of 40 by 30. The two
// must be different bitmaps, since resizing the destination would disturb the rows being read;
// turnCopy makes a copy for that reason.
void turnBitmap(TBitmap& source, TBitmap& dest, bool right) {
    const Raster24 in = rows24(source);
    if (dest.width() != source.height() || dest.height() != source.width())
        dest.setSize(source.height(), source.width());
    const Raster24 out = rows24(dest);
    if (right)
        turnRight(in, out);
    else
        turnLeft(in, out);
}

namespace {

// The name must be in lower case, because it is compared with a key that effectKey has lowered.
// Every effect takes both parameters and ignores those it has no use for.
struct Entry {
    const char* name;
    std::function<void(TBitmap&, std::int32_t, std::int32_t)> run;
};

// In place on the raster's 24-bit rows.
template <class F>
auto direct(F f) {
    // f is captured by value because the returned function stays in the table long after this call
    // has ended.
    return [f](TBitmap& raster, std::int32_t p1, std::int32_t p2) { f(rows24(raster), p1, p2); };
}

// The source is a copy of the raster, the raster the destination.
template <class F>
auto fromCopy(F f) {
    return [f](TBitmap& raster, std::int32_t p1, std::int32_t) {
        // The copy must live until f returns, because the source view points into its rows.
        TBitmap copy = sourceCopy(raster);
        const Raster24 source = rows24(copy);
        f(source, rows24(raster), p1);
    };
}

void turnCopy(TBitmap& raster, bool right) {
    TBitmap copy = sourceCopy(raster);
    turnBitmap(copy, raster, right);
}

// 256 stands for a factor of 1 and leaves the kept channel unchanged; 128 halves it, turning 200
// into 100.
long double quarterFactor(std::int32_t p1) { return static_cast<long double>(p1) / 256.0L; }

const std::vector<Entry>& effectTable() {
    using R = const Raster24&;
    using I = std::int32_t;
    // Built once, on the first lookup. The names are distinct, so the order of entries does not
    // affect the result. Only wave uses the second parameter.
    static const std::vector<Entry> table = {
        {"contrast", direct([](R r, I p1, I) { contrast(r, p1); })},
        {"darkness", direct([](R r, I p1, I) { darkness(r, p1); })},
        {"lightness", direct([](R r, I p1, I) { lightness(r, p1); })},
        {"saturation", direct([](R r, I p1, I) { saturation(r, p1); })},
        {"invert", direct([](R r, I, I) { invert(r); })},
        {"mosaic", direct([](R r, I p1, I) { mosaic(r, p1); })},
        {"emboss", direct([](R r, I, I) { emboss(r); })},
        {"spray", [](TBitmap& b, I p1, I) { sprayBitmap(b, p1); }},
        {"splitblur", direct([](R r, I p1, I) { splitBlur(r, p1); })},
        {"grayscale", direct([](R r, I, I) { grayscale(r); })},
        {"texturizeoverlap", [](TBitmap& b, I p1, I) { texturize(b, p1, true); }},
        {"texturizetile", [](TBitmap& b, I p1, I) { texturize(b, p1, false); }},
        {"wave", direct([](R r, I p1, I p2) { wave(r, p1, p2, 0); })},
        {"keepblue", direct([](R r, I p1, I) { keepChannel(r, Channel::Blue, quarterFactor(p1)); })},
        {"keepgreen", direct([](R r, I p1, I) { keepChannel(r, Channel::Green, quarterFactor(p1)); })},
        {"keepred", direct([](R r, I p1, I) { keepChannel(r, Channel::Red, quarterFactor(p1)); })},
        {"maskoval", [](TBitmap& b, I p1, I) { maskOval(b, p1); }},
        {"maskmandelbrot", [](TBitmap& b, I, I) { maskMandelbrot(b, 10); }},
        {"flipdown", direct([](R r, I, I) { flipDown(r); })},
        {"flipright", direct([](R r, I, I) { flipRight(r); })},
        {"mirrordown", direct([](R r, I, I) { mirrorDown(r); })},
        {"mirrorright", direct([](R r, I, I) { mirrorRight(r); })},
        {"posterize", fromCopy([](R s, R d, I p1) { posterize(s, d, p1); })},
        {"solorize", fromCopy([](R s, R d, I p1) { solorize(s, d, p1); })},
        {"twist", fromCopy([](R s, R d, I p1) { twist(s, d, p1); })},
        {"turn", [](TBitmap& b, I, I) { turnCopy(b, false); }},
        {"turnleft", [](TBitmap& b, I, I) { turnCopy(b, false); }},
        {"turnright", [](TBitmap& b, I, I) { turnCopy(b, true); }},
    };
    return table;
}

}  // namespace

// An unknown name matches no entry and returns quietly with the raster untouched. After a match,
// changed is called only once the effect has finished; an exception from the effect passes to the
// caller without it.
void applyEffect(TBitmap& raster, std::string_view name, std::int32_t param1, std::int32_t param2) {
    const std::string key = effectKey(name);
    for (const Entry& e : effectTable())
        if (key == e.name) {
            e.run(raster, param1, param2);
            raster.changed();
            return;
        }
}

}  // namespace effects
