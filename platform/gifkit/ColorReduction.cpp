/*
 * Turns rows of blue-green-red pixels into one-byte indices and a palette of at most 256 colours.
 * A picture with few enough colours is mapped without loss and returned at once. Otherwise the
 * pixels are gathered into a histogram of coarse cells, the cells are divided into boxes, each box
 * gives a palette entry, and refinement shifts the entries before the pixels are mapped with error
 * diffusion. The caller may name one colour to keep exactly: it stays out of the histogram, gets
 * the last palette entry and is never chosen for a pixel of another colour.
 */
#include "platform/gifkit/ColorReduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace gifkit {

namespace {

constexpr int kMaxColors = 256;

// Perceptual weights of the colour distance: green counts most, blue least.
constexpr int kWeightR = 3, kWeightG = 4, kWeightB = 2;

struct Rgb {
    int r, g, b;
};

// Bytes lie in memory as blue, green, red, so 10, 20, 30 gives 0x1E140A. A fourth byte, if the
// pixel has one, is ignored. The top eight bits of the result stay zero, which lets 0xFFFFFFFF
// serve as "no colour" elsewhere.
std::uint32_t packRgb(const std::uint8_t* p) { return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0]; }

gdi::RGBQuad quadOf(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16), 0};
}

// Squared and weighted, without a root, since it is only compared. The largest value, black
// against white, is 9 * 255 * 255 = 585225, well inside an int.
int distance(const Rgb& a, const gdi::RGBQuad& q) {
    int dr = a.r - q.red, dg = a.g - q.green, db = a.b - q.blue;
    return kWeightR * dr * dr + kWeightG * dg * dg + kWeightB * db * db;
}

// ---- pictures of few colours: every colour kept exactly ----

// Colour -> index for at most 256 colours, open addressing.
class ExactColors {
public:
    ExactColors() { keys_.fill(kEmpty); }
    // The colour's index, adding it; -1 once a 257th colour turns up.
    int indexOf(std::uint32_t rgb) {
        // The product wraps at 32 bits and its top 10 bits pick one of the 1024 slots. At most 256
        // slots are ever filled, so the probe below always reaches an empty one and ends.
        std::size_t slot = (rgb * 2654435761u) >> (32 - kBits);
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == rgb) return values_[slot];
            slot = (slot + 1) & (keys_.size() - 1);
        }
        // Tested only after the lookup failed, so a full palette still answers for the colours it
        // holds.
        if (palette.size() == kMaxColors) return -1;
        keys_[slot] = rgb;
        values_[slot] = static_cast<std::uint8_t>(palette.size());
        palette.push_back(quadOf(rgb));
        return values_[slot];
    }
    std::vector<gdi::RGBQuad> palette;

private:
    // The table size must stay a power of two: the probe wraps around with a mask.
    static constexpr int kBits = 10;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    std::array<std::uint32_t, 1 << kBits> keys_;
    std::array<std::uint8_t, 1 << kBits> values_{};
};

// On false, out.indices is partly written and out.palette untouched; the caller must then fill the
// indices anew, as diffuse() does. A negative stride works too, with bits at the row that comes
// first in the output.
bool mapExactly(const std::uint8_t* bits, std::ptrdiff_t stride, int bpp, IndexedPicture& out) {
    ExactColors colors;
    // No packed pixel can equal this value, so the first pixel always goes through the lookup.
    // After that, runs of one colour skip it.
    std::uint32_t lastRgb = 0xFFFFFFFF;
    int lastIndex = 0;
    std::uint8_t* dst = out.indices.data();
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* p = bits + y * stride;
        for (int x = 0; x < out.width; ++x, p += bpp) {
            std::uint32_t rgb = packRgb(p);
            if (rgb != lastRgb) {
                lastIndex = colors.indexOf(rgb);
                if (lastIndex < 0) return false;
                lastRgb = rgb;
            }
            *dst++ = static_cast<std::uint8_t>(lastIndex);
        }
    }
    out.palette = std::move(colors.palette);
    return true;
}

// ---- richer pictures: histogram, median cut, refinement ----

// Histogram cells of 5, 6 and 5 bits of red, green and blue.
constexpr int kCells = 1 << 16;
// Red takes the top 5 bits, green the middle 6, blue the low 5: (255, 128, 64) gives 31 * 2048 +
// 32 * 32 + 8 = 64520. Channels must lie in 0-255, or the index leaves the tables of kCells
// entries.
int cellOf(int r, int g, int b) { return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); }

// The means serve the error arithmetic of the splitting; the integer sums are kept beside them so
// that palette colours are averaged from the original pixel values rather than from rounded means.
struct Cell {
    double r, g, b;  // mean colour of the pixels in the cell
    double n;        // their number
    std::uint64_t sumR, sumG, sumB;
};

struct Histogram {
    std::vector<std::uint32_t> count = std::vector<std::uint32_t>(kCells);
    std::vector<std::uint64_t> sum = std::vector<std::uint64_t>(kCells * 3);
};

// Cells come out in index order and none is empty, so their n can be divided by. Pixels equal to
// skipRgb are left out when skip is set; the caller finds out from the missing count whether there
// were any.
std::vector<Cell> occupiedCells(const std::uint8_t* bits, std::ptrdiff_t stride, int width, int height, int bpp,
                                std::uint32_t skipRgb, bool skip) {
    Histogram h;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bits + y * stride;
        for (int x = 0; x < width; ++x, p += bpp) {
            if (skip && packRgb(p) == skipRgb) continue;
            int c = cellOf(p[2], p[1], p[0]);
            ++h.count[c];
            h.sum[c * 3] += p[2];
            h.sum[c * 3 + 1] += p[1];
            h.sum[c * 3 + 2] += p[0];
        }
    }
    std::vector<Cell> cells;
    for (int c = 0; c < kCells; ++c) {
        if (h.count[c] == 0) continue;
        double n = h.count[c];
        cells.push_back({h.sum[c * 3] / n, h.sum[c * 3 + 1] / n, h.sum[c * 3 + 2] / n, n, h.sum[c * 3],
                         h.sum[c * 3 + 1], h.sum[c * 3 + 2]});
    }
    return cells;
}

double channel(const Cell& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }
constexpr double kAxisWeight[3] = {kWeightR, kWeightG, kWeightB};

// A box of cells: a range of the cell array, with its weighted squared error.
struct Box {
    std::size_t begin, end;
    double error;
};

// Running sums from which the squared error around the mean follows without a second pass: weight
// * (q - s * s / n) per axis. Two pixels of red 0 and 10 have n = 2, s = 10, q = 100, so the red
// part is 3 * (100 - 50) = 150. Being sums, the moments of a part can also be subtracted from
// those of the whole.
struct Moments {
    double n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    void add(const Cell& c) {
        n += c.n;
        for (int a = 0; a < 3; ++a) {
            double v = channel(c, a);
            s[a] += c.n * v;
            q[a] += c.n * v * v;
        }
    }
    double error() const {
        if (n <= 0) return 0;
        double e = 0;
        for (int a = 0; a < 3; ++a) e += kAxisWeight[a] * (q[a] - s[a] * s[a] / n);
        // Rounding can leave a tiny negative value where the true error is zero.
        return std::max(e, 0.0);
    }
    double axisVariance(int a) const { return n <= 0 ? 0 : kAxisWeight[a] * (q[a] - s[a] * s[a] / n); }
};

Moments momentsOf(const std::vector<Cell>& cells, std::size_t begin, std::size_t end) {
    Moments m;
    for (std::size_t i = begin; i < end; ++i) m.add(cells[i]);
    return m;
}

// Splits a box along its widest axis where the two halves' total error is least.
std::pair<Box, Box> split(std::vector<Cell>& cells, const Box& box) {
    Moments all = momentsOf(cells, box.begin, box.end);
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (all.axisVariance(a) > all.axisVariance(axis)) axis = a;
    // Reorders cells inside this box's range only, so the ranges held by other boxes stay valid.
    std::sort(cells.begin() + box.begin, cells.begin() + box.end,
              [axis](const Cell& x, const Cell& y) { return channel(x, axis) < channel(y, axis); });
    Moments left;
    double best = std::numeric_limits<double>::max();
    std::size_t cut = box.begin + 1;
    // Stops one cell short of the end, so neither half is empty; the box must hold at least two
    // cells. The right half's moments come by subtraction, which keeps the scan to a single pass.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        left.add(cells[i]);
        Moments right;
        right.n = all.n - left.n;
        for (int a = 0; a < 3; ++a) {
            right.s[a] = all.s[a] - left.s[a];
            right.q[a] = all.q[a] - left.q[a];
        }
        double e = left.error() + right.error();
        if (e < best) {
            best = e;
            cut = i + 1;
        }
    }
    Box a{box.begin, cut, momentsOf(cells, box.begin, cut).error()};
    Box b{cut, box.end, momentsOf(cells, cut, box.end).error()};
    return {a, b};
}

// Divides the box with the largest error again and again until there are enough boxes. Fewer come
// back when there are fewer cells than colours. The boxes always cover the cell array without gap
// or overlap.
std::vector<Box> medianCut(std::vector<Cell>& cells, int colors) {
    std::vector<Box> boxes{{0, cells.size(), momentsOf(cells, 0, cells.size()).error()}};
    while (static_cast<int>(boxes.size()) < colors) {
        auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            // A box of a single cell ranks below any that can still be split, whatever its error.
            // If the winner has only one cell, no box can be split and the loop ends.
            bool aSplittable = a.end - a.begin > 1, bSplittable = b.end - b.begin > 1;
            if (aSplittable != bSplittable) return bSplittable;
            return a.error < b.error;
        });
        if (worst->end - worst->begin < 2) break;
        auto [a, b] = split(cells, *worst);
        *worst = a;
        // Must follow the assignment through worst, because growing the vector can invalidate that
        // iterator.
        boxes.push_back(b);
    }
    return boxes;
}

// n must be above zero. The result lists blue first, as RGBQuad does.
gdi::RGBQuad meanOf(std::uint64_t r, std::uint64_t g, std::uint64_t b, double n) {
    auto v = [n](std::uint64_t s) { return static_cast<std::uint8_t>(std::clamp(std::lround(s / n), 0L, 255L)); };
    return {v(b), v(g), v(r), 0};
}

// Looks at the first count entries only; on a tie the lower index wins.
int nearest(const Rgb& c, const std::vector<gdi::RGBQuad>& palette, std::size_t count) {
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < count; ++i) {
        int d = distance(c, palette[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// A few rounds of moving each entry to the mean of the cells nearest to it.
void refine(const std::vector<Cell>& cells, std::vector<gdi::RGBQuad>& palette) {
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
        // Starts from zero in each round, since the cells are assigned afresh to the palette the
        // previous round left. An entry that attracts no cell keeps its colour, which also avoids
        // dividing by zero.
        std::vector<std::array<std::uint64_t, 3>> sums(palette.size(), {0, 0, 0});
        std::vector<double> counts(palette.size(), 0);
        for (const Cell& c : cells) {
            Rgb mean{static_cast<int>(std::lround(c.r)), static_cast<int>(std::lround(c.g)),
                     static_cast<int>(std::lround(c.b))};
            int i = nearest(mean, palette, palette.size());
            sums[i][0] += c.sumR;
            sums[i][1] += c.sumG;
            sums[i][2] += c.sumB;
            counts[i] += c.n;
        }
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (counts[i] > 0) palette[i] = meanOf(sums[i][0], sums[i][1], sums[i][2], counts[i]);
    }
}

std::vector<gdi::RGBQuad> buildPalette(std::vector<Cell>& cells, int colors) {
    std::vector<gdi::RGBQuad> palette;
    if (cells.empty()) return palette;
    for (const Box& box : medianCut(cells, colors)) {
        std::uint64_t r = 0, g = 0, b = 0;
        double n = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            r += cells[i].sumR;
            g += cells[i].sumG;
            b += cells[i].sumB;
            n += cells[i].n;
        }
        palette.push_back(meanOf(r, g, b, n));
    }
    refine(cells, palette);
    return palette;
}

// ---- mapping with error diffusion ----

// Nearest palette entry per histogram cell, found on first use.
class InverseMap {
public:
    // Keeps a reference to the palette and remembers answers, so the palette must outlive the map
    // and not change once lookups begin. Entries from searchable onwards are never returned.
    InverseMap(const std::vector<gdi::RGBQuad>& palette, std::size_t searchable)
        : palette_(palette), searchable_(searchable), map_(kCells, kUnknown) {}
    int operator()(int r, int g, int b) {
        int c = cellOf(r, g, b);
        if (map_[c] == kUnknown) {
            // The middle of the cell stands for all its colours, so the answer does not depend on
            // which pixel asked first. Red 200 to 207 becomes 204, green 200 to 203 becomes 202.
            Rgb centre{(r & ~7) | 4, (g & ~3) | 2, (b & ~7) | 4};
            map_[c] = static_cast<std::uint16_t>(nearest(centre, palette_, searchable_));
        }
        return map_[c];
    }

private:
    static constexpr std::uint16_t kUnknown = 0xFFFF;
    const std::vector<gdi::RGBQuad>& palette_;
    std::size_t searchable_;
    std::vector<std::uint16_t> map_;
};

// Large errors are passed on only in part: full diffusion of a big error
// smears streaks across flat areas.
int limitError(int e) {
    int a = std::abs(e);
    // Up to 16 passes whole, the excess up to 48 counts half, and 32 is the ceiling: 10 stays 10,
    // 40 becomes 16 + 12 = 28, 100 becomes 32. The pieces meet at 16 and 48 without a jump.
    int limited = a < 16 ? a : a < 48 ? 16 + (a - 16) / 2 : 32;
    return e < 0 ? -limited : limited;
}

// Floyd-Steinberg, serpentine. Errors are in sixteenths.
void diffuse(const std::uint8_t* bits, std::ptrdiff_t stride, int bpp, std::uint32_t keptRgb, int keptIndex,
             InverseMap& inverse, IndexedPicture& out) {
    const int w = out.width;
    // Two rows of error that swap roles by the parity of y. The extra slot at each end takes what
    // is spread past the edge, so the inner loop needs no bounds test.
    std::vector<int> errors[2] = {std::vector<int>((w + 2) * 3, 0), std::vector<int>((w + 2) * 3, 0)};
    for (int y = 0; y < out.height; ++y) {
        std::vector<int>& cur = errors[y & 1];
        std::vector<int>& nxt = errors[(y + 1) & 1];
        // This buffer still holds the errors of the row before, which have been used up.
        std::fill(nxt.begin(), nxt.end(), 0);
        bool forward = (y & 1) == 0;
        int step = forward ? 1 : -1;
        const std::uint8_t* row = bits + y * stride;
        std::uint8_t* dst = out.indices.data() + static_cast<std::size_t>(y) * w;
        for (int i = 0; i < w; ++i) {
            int x = forward ? i : w - 1 - i;
            const std::uint8_t* p = row + x * bpp;
            int e = (x + 1) * 3;  // error slot of this pixel (one slot of margin each side)
            // Compares the original pixel, not the one with error added, so the kept colour is
            // recognised whatever its neighbours spread. Error that had reached this pixel is
            // dropped here.
            if (keptIndex >= 0 && packRgb(p) == keptRgb) {
                dst[x] = static_cast<std::uint8_t>(keptIndex);
                continue;  // an exact colour: nothing to spread
            }
            // Adding 8 before dividing rounds the sixteenths: a gathered 40 adds 48 / 16 = 3. The
            // clamp keeps the channels in the range cellOf() needs.
            int v[3] = {std::clamp(p[2] + (cur[e] + 8) / 16, 0, 255), std::clamp(p[1] + (cur[e + 1] + 8) / 16, 0, 255),
                        std::clamp(p[0] + (cur[e + 2] + 8) / 16, 0, 255)};
            int index = inverse(v[0], v[1], v[2]);
            dst[x] = static_cast<std::uint8_t>(index);
            const gdi::RGBQuad& q = out.palette[index];
            int chosen[3] = {q.red, q.green, q.blue};
            for (int c = 0; c < 3; ++c) {
                int err = limitError(v[c] - chosen[c]);
                // The shares 7, 3, 5 and 1 add up to 16. Using step for the direction mirrors the
                // pattern on rows that run right to left, so 7 always goes to the pixel visited
                // next.
                cur[e + step * 3 + c] += err * 7;
                nxt[e - step * 3 + c] += err * 3;
                nxt[e + c] += err * 5;
                nxt[e + step * 3 + c] += err;
            }
        }
    }
}

}  // namespace

// bits must point at the first row, with at least three bytes per pixel. A negative or zero
// dimension gives an empty picture with a single black palette entry.
IndexedPicture reduceColors(const std::uint8_t* bits, std::ptrdiff_t stride, int width, int height,
                            int bytesPerPixel, gdi::TColor keep) {
    IndexedPicture out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    if (out.indices.empty()) {
        out.palette = {{0, 0, 0, 0}};
        return out;
    }
    if (mapExactly(bits, stride, bytesPerPixel, out)) return out;

    // keep is 00BBGGRR; pixels are compared as 00RRGGBB.
    bool keepValid = keep >= 0 && keep <= 0xFFFFFF;
    // Swaps red and blue: keep 0x00FF8040 becomes 0x4080FF. A value outside 0 to 0xFFFFFF names no
    // colour to keep.
    std::uint32_t keptRgb = keepValid ? ((keep & 0xFF) << 16) | (keep & 0xFF00) | ((keep >> 16) & 0xFF) : 0;
    std::vector<Cell> cells = occupiedCells(bits, stride, out.width, out.height, bytesPerPixel, keptRgb, keepValid);
    // The histogram left out the kept colour, so a total below the pixel count means the picture
    // contains it. Only then is one of the 256 entries set aside for it.
    std::uint64_t covered = 0;
    for (const Cell& c : cells) covered += static_cast<std::uint64_t>(c.n);
    bool keptUsed = keepValid && covered < out.indices.size();

    out.palette = buildPalette(cells, keptUsed ? kMaxColors - 1 : kMaxColors);
    // Taken before the kept colour is appended, which hides that entry from the nearest-colour
    // search. It is at least 1: the exact mapping failed on more than 256 colours, so the
    // histogram cannot be empty.
    std::size_t searchable = out.palette.size();
    int keptIndex = -1;
    if (keptUsed) {
        keptIndex = static_cast<int>(out.palette.size());
        out.palette.push_back(quadOf(keptRgb));
    }
    InverseMap inverse(out.palette, searchable);
    diffuse(bits, stride, bytesPerPixel, keptRgb, keptIndex, inverse, out);
    return out;
}

}  // namespace gifkit
