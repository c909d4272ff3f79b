/*
 * Pixel effects on 24-bit rasters: most rearrange or blend existing pixels, while mandelbrotMask
 * draws a black and white mask from coordinates alone. Effects taking one raster change it in
 * place, so the order of reads and writes matters: emboss reads rows before they change, wave
 * reads from a copy, and spray and splitBlur read pixels they have already changed, which makes
 * their scan order part of the result. Twist and the quarter turns write to a second raster. Work
 * whose rows or tiles are independent goes through parallelFor. Rasters too small for an effect
 * are left alone, but splitBlur and wave throw when their distance would leave the raster.
 */
#include "effects/SpatialEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/Parallel.h"
#include "effects/Pixels24.h"
#include "effects/X87.h"
#include "platform/ole/Error.h"

namespace effects {

namespace {

// Both callers reach this before writing a pixel, so the raster is unchanged when the error is
// thrown.
[[noreturn]] void scanLineOutOfRange() { throw ole::Error("Scan line index out of range"); }

// A negative height counts as 0 here; converted directly to size_t it would become a huge cost.
std::size_t costOf(const Raster24& r) { return r.rowBytes() * std::size_t(std::max(r.height, 0)); }

void copyPixel(std::uint8_t* to, const std::uint8_t* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

}  // namespace

// Each block takes the colour of its top left pixel. That pixel is only ever overwritten with its
// own colour, so every later row of the block still reads the original value and no copy is
// needed. Blocks at the right and bottom edges are cut short.
void mosaic(const Raster24& raster, std::int32_t size) {
    if (size <= 1 || raster.empty()) return;
    // Block positions are 64-bit because y0 + n can pass the int range when size is near its
    // maximum.
    const std::int64_t n = size;
    for (std::int64_t y0 = 0; y0 < raster.height; y0 += n) {
        const int bandEnd = int(std::min<std::int64_t>(raster.height, y0 + n));
        for (int y = int(y0); y < bandEnd; ++y) {
            std::uint8_t* row = raster.row(y);
            for (std::int64_t x0 = 0; x0 < raster.width; x0 += n) {
                std::uint8_t colour[3];
                copyPixel(colour, raster.at(int(x0), int(y0)));
                const int runEnd = int(std::min<std::int64_t>(raster.width, x0 + n));
                for (int x = int(x0); x < runEnd; ++x) copyPixel(row + 3 * x, colour);
            }
        }
    }
}

// Each byte is compared with the one three pixels right and one row down. Equal bytes give 127;
// 200 over 100 gives (200 + 255 - 100) >> 1 = 177. The sum lies in 0 to 510, so the result fits a
// byte without clamping. The last row and the last three columns have no such partner and stay as
// they are.
void emboss(const Raster24& raster) {
    if (raster.width < 4 || raster.height < 2) return;
    const std::size_t bytes = std::size_t(raster.width - 3) * 3;
    // Row y reads row y + 1 before that row's own turn, so top to bottom
    // every read sees the original picture.
    for (int y = 0; y + 1 < raster.height; ++y) {
        std::uint8_t* __restrict p = raster.row(y);
        const std::uint8_t* __restrict below = raster.row(y + 1) + 9;
        for (std::size_t i = 0; i < bytes; ++i) p[i] = std::uint8_t((p[i] + 255 - below[i]) >> 1);
    }
}

// Replaces each pixel with one picked at random nearby. The picture is changed in place, column by
// column, so a pick may return a pixel that was already replaced; another loop order would give
// another picture from the same random state.
void spray(const Raster24& raster, std::int32_t radius, Random& random) {
    const std::uint64_t pixels = std::uint64_t(std::max(raster.width, 0)) * std::max(raster.height, 0);
    if (radius <= 1) {
        // draw(0) and draw(1) are always 0: nothing moves, the state advances.
        random.skip(pixels * 3);
        return;
    }
    // The generator runs on a local copy whose state is stored back after the loops, so the
    // caller's sequence continues from there.
    Random local(random.state());
    const std::int64_t w = raster.width, h = raster.height;
    for (std::int64_t x = 0; x < w; ++x) {
        for (std::int64_t y = 0; y < h; ++y) {
            // The first draw sets this pixel's reach, the next two its offset on each axis: d = 3
            // and dx = 5 give sx = x - 2. All three are drawn before the bounds test, so a pixel
            // whose pick falls outside stays unchanged but still uses up three numbers.
            const std::uint32_t d = local.draw(std::uint32_t(radius));
            const std::uint32_t dx = local.draw(2 * d);
            const std::uint32_t dy = local.draw(2 * d);
            const std::int64_t sx = x + d - std::int64_t(dx);
            const std::int64_t sy = y + d - std::int64_t(dy);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                copyPixel(raster.at(int(x), int(y)), raster.at(int(sx), int(sy)));
        }
    }
    random.setState(local.state());
}

// Averages four diagonal neighbours at the given distance; the sign of the distance is ignored.
// Rows above and pixels to the left have already been blurred when they are read, so rows cannot
// be handed to threads without changing the result.
void splitBlur(const Raster24& raster, std::int32_t distance) {
    // Widened before negating, since the lowest 32-bit value has no positive counterpart.
    const std::int64_t a = distance < 0 ? -std::int64_t(distance) : distance;
    if (a == 0) return;
    const int w = raster.width, h = raster.height;
    if (h <= 0) return;
    if (a >= h) scanLineOutOfRange();  // row 0 would blend row H
    if (w <= 0) return;
    const int d = int(a);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* upper = raster.row(y - d < 0 ? y : y - d);
        // Only rows with y >= h - d take h - y, and d < h makes y at least 1 there, so the index
        // stays within 1 to d. With h = 10 and d = 3, row 8 reads row 2.
        const std::uint8_t* lower = raster.row(y + d >= h ? h - y : y + d);
        std::uint8_t* p = raster.row(y);
        for (int x = 0; x < w; ++x) {
            const int left = x - d < 0 ? x : x - d;
            // A distance as wide as the raster would reach column W from
            // column 0: the last column stands in.
            const int right = x + std::int64_t(d) >= w ? std::min(w - x, w - 1) : x + d;
            for (int c = 0; c < 3; ++c)
                p[3 * x + c] = std::uint8_t((upper[3 * left + c] + lower[3 * left + c] +
                                             upper[3 * right + c] + lower[3 * right + c]) / 4);
        }
    }
}

// Moves each column down by the amount plus that column's own shift. Since a shift never exceeds
// the amount either way, source rows a to h - 1 - 2a land within rows a to h - 1. For h = 100 and
// a = 10, rows 10 to 79 land within 10 to 99. Destination pixels that nothing lands on keep their
// old colour.
void wave(const Raster24& raster, std::int32_t amount, std::int32_t style, std::int32_t inference) {
    const std::int64_t a = amount, h = raster.height;
    if (a == 0) return;  // no wave at all rather than a division by zero
    const std::int64_t first = h - 1 - 2 * a;
    if (first < a) return;
    if (first >= h) scanLineOutOfRange();  // a negative amount reads below the raster
    const int w = raster.width;
    // shift[x] is the wave of column x − 1 (0 for column 0); it depends on
    // the column alone, so it is computed once for all rows.
    const double phi = double((3.14159265358979323846264338327950288L / 2) / a);
    // The extra entry makes room for the write to shift[x + 1] at the last column.
    std::vector<std::int64_t> shift(std::size_t(std::max(w, 0)) + 1, 0);
    for (int x = 0; x < w; ++x) {
        // A quarter wave spans a columns: with a = 10, x = 10 gives t = pi / 2, and style 0
        // reaches its full shift of 10. Style 1 peaks at half the amount, and an unknown style
        // leaves a plain move down by a.
        const double t = double(x) * phi;
        double v = 0;
        switch (style) {
            case 0: v = double(a) * std::sin(t); break;
            case 1: v = double(a) * std::sin(t) * std::cos(t); break;
            case 2: v = double(a) * std::sin(t) * std::sin(double(inference) * phi * double(x)); break;
            default: break;
        }
        shift[x + 1] = std::int64_t(std::nearbyint(v));
    }
    // Destination rows overlap the source rows, so reading from the raster itself would pick up
    // pixels already moved.
    const Pixels24 copy = Pixels24::copyOf(raster);
    for (std::int64_t y = first; y >= a; --y) {
        const std::uint8_t* from = copy.view().row(int(y));
        for (int x = 0; x < w; ++x)
            copyPixel(raster.at(x, int(y + a + shift[x])), from + 3 * x);
    }
}

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// The arithmetic of the twist keeps single-precision variables and evaluates
// each expression in extended precision, rounding once at the assignment.
float angleOf(float fx, float fy) {
    // A vertical direction is handled apart because the quotient below would divide by zero. The
    // centre itself never gets here, as twistRow skips a radius of 0.
    if (fx == 0) return float(fy > 0 ? kPi / 2 : -kPi / 2);
    long double t = x87::atan2(static_cast<long double>(fy) / fx, 1.0L);
    // The arctangent of the quotient covers only the right half plane; points on the left need
    // half a turn more.
    if (fx < 0) t += kPi;
    return float(t);
}

// Folds an index past the far edge back inside, as the sampling does.
int wrapIndex(int i, int size) {
    // For size 10, -1 gives 8 and 12 gives 2. Every result lies in 0 to size - 1, which the column
    // and row choice in twistRow relies on.
    if (i < 0) return (size - 1) - (-i) % size;
    if (i > size - 1) return i % size;
    return i;
}

// Works backwards from the destination: each pixel looks up a source point at the same distance
// from the centre, turned by pi / 2 - r / amount, and blends four source pixels there. With amount
// 100 and r = 50 the turn is about 1.07 radians. The centre comes from the source size even when
// the destination is smaller.
void twistRow(const Raster24& source, const Raster24& dest, std::int32_t amount, int y, int width) {
    const int w = source.width, h = source.height;
    const float cx = float((w - 1) / 2.0L), cy = float((h - 1) / 2.0L);
    const float fy = float(y - static_cast<long double>(cy));
    std::uint8_t* out = dest.row(y);
    for (int x = 0; x < width; ++x) {
        const float fx = float(x - static_cast<long double>(cx));
        const float r = float(std::sqrt(static_cast<long double>(fx) * fx + static_cast<long double>(fy) * fy));
        float nx = 0, ny = 0;
        if (r != 0) {
            const float theta = angleOf(fx, fy);
            const float turned = float(theta - static_cast<long double>(r) / amount + kPi / 2);
            nx = float(r * x87::cos(turned));
            ny = float(r * x87::sin(turned));
        }
        nx = float(static_cast<long double>(nx) + cx);
        ny = float(static_cast<long double>(ny) + cy);
        int ix = int(std::trunc(nx)), iy = int(std::trunc(ny));
        float wx[2], wy[2];
        if (nx >= 0) {
            // The weights of a pair add up to 1. For nx = 4.25, column 4 gets 0.75 and column 5
            // gets 0.25.
            wx[1] = float(nx - static_cast<long double>(ix));
            wx[0] = float(1 - static_cast<long double>(wx[1]));
        } else {
            wx[0] = float(ix - static_cast<long double>(nx));
            wx[1] = float(1 - static_cast<long double>(wx[0]));
        }
        if (ny >= 0) {
            wy[1] = float(ny - static_cast<long double>(iy));
            wy[0] = float(1 - static_cast<long double>(wy[1]));
        } else {
            wy[0] = float(iy - static_cast<long double>(ny));
            wy[1] = float(1 - static_cast<long double>(wy[0]));
        }
        ix = wrapIndex(ix, w);
        iy = wrapIndex(iy, h);
        float sum[3] = {0, 0, 0};
        for (int i = 0; i < 2; ++i) {
            // Since ix is at most w - 1, only ix + i = w takes the first branch, which yields
            // column 0.
            const int col = ix + i >= w ? w - ix - i : ix + i;
            for (int j = 0; j < 2; ++j) {
                const int row = iy + j >= h ? h - iy - j : iy + j;
                const std::uint8_t* s = source.at(col, row);
                const long double weight = static_cast<long double>(wx[i]) * wy[j];
                // The sum is rounded to single precision after each addition, so changing the
                // order of the loops can change the last bits.
                for (int c = 0; c < 3; ++c) sum[c] = float(sum[c] + s[c] * weight);
            }
        }
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = std::uint8_t(std::clamp(std::nearbyint(sum[c]), 0.0f, 255.0f));
    }
}

}  // namespace

// Only the area common to both rasters is written. With a nonzero amount the two must not share
// memory, because each row samples source pixels from other rows while threads are writing.
void twist(const Raster24& source, const Raster24& dest, std::int32_t amount) {
    const int width = std::min(source.width, dest.width);
    const int height = std::min(source.height, dest.height);
    if (width <= 0 || height <= 0) return;
    if (amount == 0) {  // no twist rather than a division by zero
        if (source.data != dest.data)
            for (int y = 0; y < height; ++y) std::memcpy(dest.row(y), source.row(y), std::size_t(width) * 3);
        return;
    }
    // Each pixel costs a few extended-precision functions: worth both cores early.
    parallelFor(height, std::size_t(width) * std::size_t(height) * 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) twistRow(source, dest, amount, y, width);
    });
}

// Maps the mask onto real parts from -2 to 1.25 and imaginary parts from -1.25 to 1.25, and turns
// a pixel white when its step count exceeds the threshold. Counts run from 1 to 65, so a threshold
// of 0 or less gives all white and 65 or more all black.
void mandelbrotMask(const Raster24& mask, std::int32_t threshold) {
    if (mask.empty()) return;
    const long double stepX = 3.25L / mask.width, stepY = 2.5L / mask.height;
    parallelFor(mask.height, std::size_t(mask.width) * std::size_t(mask.height) * 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const long double ci = y * stepY - 1.25L;
            std::uint8_t* p = mask.row(y);
            for (int x = 0; x < mask.width; ++x, p += 3) {
                const long double cr = x * stepX - 2.0L;
                long double zr = 0, zi = 0;
                int n = 0;
                for (;;) {
                    // Both new parts are computed from the old pair before either is stored.
                    const long double nr = zr * zr - zi * zi + cr;
                    const long double ni = 2 * zr * zi + ci;
                    zr = nr;
                    zi = ni;
                    ++n;
                    if (zr * zr + zi * zi >= 4 || n > 64) break;
                }
                p[0] = p[1] = p[2] = n > threshold ? 255 : 0;
            }
        }
    });
}

void flipDown(const Raster24& raster) {
    const std::size_t bytes = raster.rowBytes();
    if (raster.empty()) return;
    std::vector<std::uint8_t> tmp(bytes);
    // Rows are swapped from the edges inwards; the middle row of an odd height stays put.
    for (int y = 0, z = raster.height - 1; y < z; ++y, --z) {
        std::memcpy(tmp.data(), raster.row(y), bytes);
        std::memcpy(raster.row(y), raster.row(z), bytes);
        std::memcpy(raster.row(z), tmp.data(), bytes);
    }
}

void flipRight(const Raster24& raster) {
    if (raster.empty()) return;
    parallelFor(raster.height, costOf(raster), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = raster.row(y);
            for (int x = 0, z = raster.width - 1; x < z; ++x, --z)
                for (int c = 0; c < 3; ++c) std::swap(row[3 * x + c], row[3 * z + c]);
        }
    });
}

void mirrorDown(const Raster24& raster) {
    if (raster.empty()) return;
    const int h = raster.height;
    // Row h - 1 - y is overwritten by row y. For h = 5 the middle row would be copied onto itself,
    // which memcpy does not allow, hence the test. For h = 4 the step y = 2 copies row 2 back to
    // row 1, which already match.
    for (int y = 0; y <= h / 2; ++y)
        if (y != h - 1 - y) std::memcpy(raster.row(h - 1 - y), raster.row(y), raster.rowBytes());
}

void mirrorRight(const Raster24& raster) {
    if (raster.empty()) return;
    const int w = raster.width;
    parallelFor(raster.height, costOf(raster), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = raster.row(y);
            for (int x = 0; x <= w / 2; ++x) copyPixel(row + 3 * (w - 1 - x), row + 3 * x);
        }
    });
}

namespace {

// Visits the source in square tiles so that both sides of the turn stay in
// the cache; place(x, y) gives the destination pixel of source pixel (x, y).
template <class Place>
void turnTiles(const Raster24& source, Place place) {
    constexpr int kTile = 64;
    // The unit of work is a band of 64 source rows, rounded up: 100 rows make two bands, the
    // second with 36. The place function must send each source pixel to a different destination
    // pixel, or threads would write to the same one.
    parallelFor(
        (source.height + kTile - 1) / kTile, costOf(source),
        [&](int begin, int end) {
            for (int ty = begin * kTile; ty < std::min(source.height, end * kTile); ty += kTile)
                for (int tx = 0; tx < source.width; tx += kTile)
                    for (int y = ty; y < std::min(source.height, ty + kTile); ++y) {
                        const std::uint8_t* s = source.at(tx, y);
                        for (int x = tx; x < std::min(source.width, tx + kTile); ++x, s += 3)
                            copyPixel(place(x, y), s);
                    }
        });
}

// A destination that does not have the source's width and height exchanged makes both turns return
// without writing.
bool fitsTurned(const Raster24& source, const Raster24& dest) {
    return !source.empty() && dest.width == source.height && dest.height == source.width;
}

}  // namespace

void turnLeft(const Raster24& source, const Raster24& dest) {
    if (!fitsTurned(source, dest)) return;
    const int w = source.width;
    // The last source column becomes row 0, a counterclockwise turn when row 0 is at the top.
    turnTiles(source, [&](int x, int y) { return dest.at(y, w - 1 - x); });
}

void turnRight(const Raster24& source, const Raster24& dest) {
    if (!fitsTurned(source, dest)) return;
    const int h = source.height;
    // Source row 0 becomes the last column, the clockwise counterpart.
    turnTiles(source, [&](int x, int y) { return dest.at(h - 1 - y, x); });
}

}  // namespace effects
