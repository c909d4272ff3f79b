// The rasteriser's quick ways for the common shapes (plain pens, figures
// painted row by row, fills painted as they are found, runs sorted by row)
// against the general way every shape can take: a pen whose dash pattern is
// one dash longer than any line walks the outline pixel by pixel, and the
// fill is cut around it. Both must paint the same pixels with the same
// colours, also where the shape leaves the bitmap and where the paint mixes
// with what is there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/Figures.h"
#include "platform/gdi/Rasterizer.h"

using namespace gdi;

namespace {

constexpr int kW = 48, kH = 40;
constexpr int kOneLongDash[] = {1 << 30};
constexpr std::uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// A picture whose every pixel differs, so that a mixing paint shows which
// pixels it reached and how often.
TBitmap picture() {
    TBitmap b;
    b.assignDevice(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b.setPixel(x, y, static_cast<TColor>((x * 5) | (y * 6) << 8 | ((x + y) * 3) << 16));
    return b;
}

std::string differences(const TBitmap& a, const TBitmap& b) {
    std::string s;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && s.size() < 200) s += std::to_string(x) + "," + std::to_string(y) + " ";
    return s;
}

struct Paints {
    const char* what;
    Paint pen;  // the pen's paint; solid
    std::optional<Paint> brush;
};

std::vector<Paints> paints() {
    Paint black, xorPen, solid, hatched;
    xorPen.color = 0x3070F0;
    xorPen.rop = Rop2::XorPen;
    solid.color = 0x20A040;
    hatched.color = 0x0000FF;
    hatched.hatch = kChecker;
    hatched.rop = Rop2::MergePen;
    return {{"copying pen, solid brush", black, solid},
            {"copying pen, hatched merging brush", black, hatched},
            {"copying pen, no brush", black, std::nullopt},
            {"xor pen, solid brush", xorPen, solid},
            {"xor pen, hatched brush", xorPen, hatched}};
}

using Draw = std::function<void(Rasterizer&, const Stroke*, const Paint*)>;

// Draws with the plain pen and with the one-long-dash pen; expects the same picture.
void expectSamePicture(const std::string& shape, const Draw& draw) {
    for (const Paints& p : paints()) {
        TBitmap quick = picture(), general = picture();
        Stroke plain, walked;
        plain.paint = walked.paint = p.pen;
        walked.dashes = kOneLongDash;
        {
            PixelSurface s(quick);
            Rasterizer r(s);
            draw(r, &plain, p.brush ? &*p.brush : nullptr);
        }
        {
            PixelSurface s(general);
            Rasterizer r(s);
            draw(r, &walked, p.brush ? &*p.brush : nullptr);
        }
        EXPECT_EQ(differences(quick, general), "") << shape << ", " << p.what;
    }
}

const CallBox kBoxes[] = {
    {3, 4, 30, 22},               // inside
    {30, 22, 3, 4},               // corners reversed
    {5, 5, 6, 6},                 // one pixel
    {5, 5, 7, 30},                // two columns
    {5, 5, 40, 6},                // one row
    {6, 7, 9, 10},                // three by three
    {-10, -12, 15, 12},           // over the top left corner
    {25, 20, 60, 70},             // over the bottom right corner
    {-100000, 5, 100000, 9},      // far beyond both sides
    {-5000000000LL, -7, 12, 5000000000LL},  // beyond 32 bits
    {60, 5, 80, 9},               // right of the bitmap
};

TEST(RasterizerPaths, FiguresWithAPlainPenPaintWhatTheWalkedOutlinePaints) {
    for (const CallBox& b : kBoxes) {
        const std::string at = std::to_string(b.x1) + "," + std::to_string(b.y1) + "-" + std::to_string(b.x2) + "," +
                               std::to_string(b.y2);
        expectSamePicture("rectangle " + at, [&](Rasterizer& r, const Stroke* pen, const Paint* brush) {
            r.rectangle(b, pen, brush);
        });
        expectSamePicture("ellipse " + at, [&](Rasterizer& r, const Stroke* pen, const Paint* brush) {
            r.ellipse(b, pen, brush);
        });
        expectSamePicture("round rectangle " + at, [&](Rasterizer& r, const Stroke* pen, const Paint* brush) {
            r.roundRect(b, 9, 7, pen, brush);
        });
    }
}

TEST(RasterizerPaths, FiguresWithoutAPenPaintTheirUnlinedPixels) {
    Paint hatched;
    hatched.color = 0xFF00FF;
    hatched.hatch = kChecker;
    hatched.rop = Rop2::XorPen;
    for (const CallBox& b : kBoxes) {
        const std::int64_t l = std::min(b.x1, b.x2), t = std::min(b.y1, b.y2), r = std::max(b.x1, b.x2),
                           bottom = std::max(b.y1, b.y2);
        const PixelBox unlined{l, t, r - 2, bottom - 2};
        struct Kind {
            const char* what;
            std::function<void(Rasterizer&)> draw;
            std::function<void(SpanSet&)> pixels;
        };
        const Kind kinds[] = {
            {"rectangle", [&](Rasterizer& z) { z.rectangle(b, nullptr, &hatched); },
             [&](SpanSet& s) { BoxFigure(unlined).pixels(s); }},
            {"ellipse", [&](Rasterizer& z) { z.ellipse(b, nullptr, &hatched); },
             [&](SpanSet& s) { EllipseFigure(unlined).pixels(s); }},
        };
        for (const Kind& k : kinds) {
            if (l == r || t == bottom) continue;
            TBitmap drawn = picture(), expected = picture();
            {
                PixelSurface s(drawn);
                Rasterizer z(s);
                k.draw(z);
            }
            {
                PixelSurface s(expected);
                Rasterizer z(s);
                SpanSet set(kW, kH);
                k.pixels(set);
                z.paint(set, hatched);
            }
            EXPECT_EQ(differences(drawn, expected), "") << k.what << " " << b.x1 << "," << b.y1;
        }
    }
}

TEST(RasterizerPaths, PolygonsAndLinesWithAPlainPenPaintWhatTheWalkedOutlinePaints) {
    struct Case {
        const char* what;
        std::vector<Point64> points;
    };
    const Case cases[] = {
        {"triangle", {{4, 30}, {20, 3}, {40, 36}}},
        {"a bar's side face", {{10, 8}, {17, 1}, {17, 31}, {10, 38}}},
        {"a bar's top face", {{10, 12}, {21, 1}, {23, 1}, {12, 12}}},
        {"a face one pixel thin", {{20, 30}, {21, 29}, {21, 4}, {20, 5}}},
        {"concave arrow", {{12, 38}, {12, 14}, {4, 14}, {16, 2}, {28, 14}, {20, 14}, {20, 38}}},
        {"self-crossing star", {{24, 2}, {32, 36}, {4, 14}, {44, 14}, {14, 36}}},
        {"square with a horizontal and a vertical edge", {{5, 5}, {30, 5}, {30, 25}, {5, 25}}},
        {"over the edges", {{-20, -10}, {70, 12}, {30, 80}, {-5, 30}}},
        {"far away", {{-4000000000LL, 10}, {4000000000LL, 20}, {10, 30}}},
        {"collinear", {{2, 2}, {10, 10}, {20, 20}}},
        {"two points", {{3, 30}, {40, 2}}},
        {"straight lines both ways", {{40, 3}, {2, 3}, {2, 35}, {44, 35}, {44, 6}}},
    };
    for (const Case& c : cases) {
        expectSamePicture(std::string("polygon ") + c.what, [&](Rasterizer& r, const Stroke* pen, const Paint* brush) {
            r.polygon(c.points, pen, brush);
        });
        expectSamePicture(std::string("polyline ") + c.what, [&](Rasterizer& r, const Stroke* pen, const Paint*) {
            r.polyline(c.points, *pen, false);
        });
    }
}

TEST(RasterizerPaths, RunsComeOutSortedMergedAndWhole) {
    // Runs added out of order, overlapping and touching, few or many rows
    // apart: the same pixels come out as a map of them shows, each row's runs
    // ordered and apart.
    std::mt19937 random(7);
    for (const int stride : {1, 40, 100000}) {
        for (const int count : {1, 5, 300, 5000}) {
            SpanSet set(64, 64 * stride);
            std::vector<std::vector<bool>> rows(64, std::vector<bool>(64));
            for (int i = 0; i < count; ++i) {
                const int row = int(random() % 64);
                const int x0 = int(random() % 70) - 3, x1 = x0 + int(random() % 9);
                set.add(std::int64_t(row) * stride, x0, x1);
                for (int x = std::max(x0, 0); x < std::min(x1, 64); ++x) rows[std::size_t(row)][std::size_t(x)] = true;
            }
            std::vector<Span> expected;
            for (std::size_t y = 0; y < rows.size(); ++y)
                for (int x = 0; x < 64; ++x)
                    if (rows[y][std::size_t(x)] && (x == 0 || !rows[y][std::size_t(x - 1)])) {
                        int end = x;
                        while (end < 64 && rows[y][std::size_t(end)]) ++end;
                        expected.push_back({int(y) * stride, x, end});
                    }
            const std::vector<Span>& got = set.spans();
            ASSERT_EQ(got.size(), expected.size()) << stride << " " << count;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].y, expected[i].y) << stride << " " << count << " run " << i;
                EXPECT_EQ(got[i].x0, expected[i].x0) << stride << " " << count << " run " << i;
                EXPECT_EQ(got[i].x1, expected[i].x1) << stride << " " << count << " run " << i;
            }
        }
    }
}

}  // namespace
