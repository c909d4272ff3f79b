// What the chart paints: only inside its rectangle, the canvas left as it
// was, slices in proportion and turned, bars to scale and cut at the axes,
// side margins and widths, the walls, grid, legend, title and marks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <memory>

#include "platform/chartkit/ChartPalette.h"
#include "platform/chartkit/TChart.h"

using namespace chartkit;

namespace {

// Colours are written blue, green, red from the high byte down, so 0x0000FF is red.
const TColor kRed = 0x0000FF, kBlue = 0xFF0000, kPanel = 0xF0F0F0, kWhite = 0xFFFFFF, kBlack = 0;
// These three are never set on a chart below; they must equal the colours it uses by default,
// because the tests look for exact pixel values.
const TColor kMarkBox = 0xC0FFFF, kGrid = 0x808080, kTitle = 0x800000;

// A bitmap filled with a key colour that the charts here do not use, so a pixel still holding it
// was not painted. The tests draw into it and then ask where exact colours ended up.
struct Picture {
    gdi::TBitmap bitmap;
    Picture(int w, int h, TColor fill = 0xFF00FF) {
        bitmap.assignDevice(w, h);
        bitmap.fillRect(0, 0, w, h, fill);
    }
    // The rectangle's right and bottom are exclusive and it is clipped to the bitmap, so {0, 49,
    // 300, 50} means row 49 alone and the default means the whole picture.
    int count(TColor c, gdi::Rect r = {0, 0, INT32_MAX, INT32_MAX}) const {
        int n = 0;
        for (int y = std::max(0, r.top); y < std::min(bitmap.height(), r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(bitmap.width(), r.right); ++x) n += bitmap.pixel(x, y) == c;
        return n;
    }
    // For sets of colours that one exact value cannot describe; it always looks at the whole
    // bitmap.
    int count(const std::function<bool(TColor)>& is) const {
        int n = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x) n += is(bitmap.pixel(x, y));
        return n;
    }
    // Rows holding colour c: first and last, -1 when none.
    std::pair<int, int> rows(TColor c) const {
        int first = -1, last = -1;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (bitmap.pixel(x, y) == c) {
                    // One hit settles a row, so the scan leaves it at once. Rows are visited from
                    // the top, which makes the last hit the lowest row.
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
    int firstColumn(TColor c) const {
        // Columns form the outer loop, so the first hit is the leftmost one whatever its height.
        for (int x = 0; x < bitmap.width(); ++x)
            for (int y = 0; y < bitmap.height(); ++y)
                if (bitmap.pixel(x, y) == c) return x;
        return -1;
    }
    // Centre of the pixels of colour c.
    std::pair<double, double> centroid(TColor c) const {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (bitmap.pixel(x, y) == c) sx += x, sy += y, ++n;
        // Without a pixel of that colour this is 0.0 / 0, a NaN, and the comparisons made with it
        // fail.
        return {sx / n, sy / n};
    }
    // Nothing is cleared first. A second draw into the same picture relies on the chart painting
    // its whole rectangle.
    void draw(const TChart& chart) { chart.draw(bitmap.canvas(), {0, 0, bitmap.width(), bitmap.height()}); }
};

// A chart with nothing around its series: no title, legend, bevel or margins.
std::unique_ptr<TChart> bareChart(bool view3D = false) {
    // With these parts off, the plot gets nearly the whole bitmap and few other things can share a
    // series' colour. Walls and grid lines keep their defaults, so a test that minds them has to
    // set them itself.
    auto chart = std::make_unique<TChart>();
    chart->setColor(kPanel);
    chart->setBevelOuter(BevelStyle::None);
    chart->margins() = {0, 0, 0, 0};
    chart->title().setVisible(false);
    chart->legend().setVisible(false);
    chart->setView3D(view3D);
    return chart;
}

std::shared_ptr<TPieSeries> addPie(TChart& chart, std::initializer_list<std::pair<double, TColor>> slices) {
    auto s = std::make_shared<TPieSeries>();
    chart.addSeries(s);
    // Marks would cover slice pixels and take room from the pie, which would upset the pixel
    // counts.
    s->setMarksVisible(false);
    for (auto [v, c] : slices) s->add(v, "", c);
    return s;
}

// All bars share one colour, so tests tell them apart by position.
std::shared_ptr<TBarSeries> addBars(TChart& chart, std::initializer_list<double> values, TColor color = kRed) {
    auto s = std::make_shared<TBarSeries>();
    chart.addSeries(s);
    s->setMarksVisible(false);
    for (double v : values) s->add(v, "", color);
    return s;
}

}  // namespace

TEST(ChartDrawing, PaintsOnlyItsRectangleAndLeavesTheCanvasAsItWas) {
    for (bool view3D : {false, true}) {
        Picture p(240, 180);
        TChart chart;  // everything on: title, legend, bevel, marks
        chart.setView3D(view3D);
        chart.title().setText("A title wider than the rectangle it is drawn in");
        auto pie = std::make_shared<TPieSeries>();
        chart.addSeries(pie);
        // Many automatic colours, long lists and a negative bar below bring as much of the drawing
        // code as possible to the rectangle's edges.
        for (int i = 0; i < 12; ++i) pie->add(i + 1, "slice " + std::to_string(i), kAutoColor);
        addBars(chart, {5, -3, 8});
        gdi::TCanvas& canvas = p.bitmap.canvas();
        // Unusual values on purpose: if the chart only reset the canvas to defaults instead of
        // restoring it, the comparison further down would notice.
        canvas.font().setName("Courier");
        canvas.pen().setColor(0x123456);
        canvas.pen().setWidth(3);
        canvas.brush().setStyle(gdi::BrushStyle::Cross);
        canvas.setPenPos({7, 9});
        const gdi::TCanvas::State before = canvas.saveState();

        const gdi::Rect r{30, 20, 200, 150};
        chart.draw(canvas, r);
        // The rectangle is 170 by 130, so exactly 43200 - 22100 = 21100 key pixels must survive,
        // and the next check wants none of them inside it.
        EXPECT_EQ(p.count(0xFF00FF), 240 * 180 - 170 * 130) << view3D;
        EXPECT_EQ(p.count(0xFF00FF, r), 0);
        // One pixel in from the corner on both sides, as the outermost ring belongs to the bevel;
        // bottom itself is already outside.
        EXPECT_EQ(p.bitmap.pixel(r.left + 1, r.bottom - 2), 0xC0C0C0);  // the panel
        const gdi::TCanvas::State after = canvas.saveState();
        EXPECT_TRUE(after.font == before.font && after.pen == before.pen && after.brush == before.brush);
        // The pen position is not among the three parts compared above, so it needs its own check.
        EXPECT_EQ(canvas.penPos(), (gdi::Point{7, 9}));

        // The whole picture: the same, drawn straight on the canvas.
        chart.draw(canvas, {0, 0, 240, 180});
        EXPECT_EQ(p.count(0xFF00FF), 0);
        EXPECT_EQ(canvas.penPos(), (gdi::Point{7, 9}));
        EXPECT_TRUE(canvas.saveState().brush == before.brush);
    }
}

TEST(ChartDrawing, EmptyAndTinyRectanglesAreSafe) {
    // Empty and inverted rectangles, strips, sizes too small for a title or legend, and two that
    // reach past the 60 by 60 bitmap at opposite corners.
    const gdi::Rect rects[] = {{0, 0, 0, 0},    {10, 10, 5, 5},  {0, 0, 1, 1},    {0, 0, 2, 60},  {0, 0, 60, 2},
                               {0, 0, 7, 7},    {0, 0, 14, 12},  {0, 0, 40, 25},  {-50, -50, 30, 30},
                               {50, 50, 400, 300}};
    for (bool view3D : {false, true})
        for (const gdi::Rect& r : rects) {
            Picture p(60, 60);
            TChart chart;
            chart.setView3D(view3D);
            chart.title().setText("Title");
            auto pie = std::make_shared<TPieSeries>();
            chart.addSeries(pie);
            pie->add(3, "a", kAutoColor);
            pie->add(1, "b", kAutoColor);
            // Exploding, marks, title and legend all ask for room that the smallest rectangles
            // cannot give.
            pie->setExplodeBiggest(50);
            addBars(chart, {1, 2})->setMarksVisible(true);
            chart.draw(p.bitmap.canvas(), r);
            // With no width nothing may be painted, so all 60 * 60 pixels keep the key colour. For
            // the other rectangles it is enough that drawing returns.
            if (r.right <= r.left) EXPECT_EQ(p.count(0xFF00FF), 3600);
        }
}

TEST(ChartDrawing, SlicesTakeTheirShareAndStartAtTheRotationAngle) {
    auto chart = bareChart();
    auto pie = addPie(*chart, {{75, kRed}, {25, kBlue}});
    pie->setCircled(true);
    Picture p(200, 200);
    p.draw(*chart);
    // Pixel counts stand for areas: 75 to 25 is 3. The tolerance covers the outlines and the
    // stepped edges.
    const double ratio = double(p.count(kRed)) / p.count(kBlue);
    EXPECT_NEAR(ratio, 3.0, 0.15);
    // From three o'clock counter-clockwise: red runs 0..270 degrees, blue 270..360.
    auto at = [&](double degrees) {
        // Rows grow downwards, so the sine is subtracted. At 45 degrees the probe is pixel (135,
        // 64), halfway out from the centre of the 200 by 200 picture and far from any slice
        // border. The lambda reads the picture by reference and therefore sees later redraws.
        const double a = degrees * M_PI / 180;
        return p.bitmap.pixel(int(100 + 50 * std::cos(a)), int(100 - 50 * std::sin(a)));
    };
    EXPECT_EQ(at(45), kRed);
    EXPECT_EQ(at(315), kBlue);
    pie->setRotationAngle(90);  // red 90..360, blue 0..90
    p.draw(*chart);
    EXPECT_EQ(at(45), kBlue);
    EXPECT_EQ(at(135), kRed);
    EXPECT_EQ(at(315), kRed);
}

TEST(ChartDrawing, CircledPiesAreRoundExplodedSlicesMoveOut) {
    auto chart = bareChart();
    auto pie = addPie(*chart, {{50, kRed}, {50, kBlue}});  // red on top, blue below
    Picture wide(300, 100);
    wide.draw(*chart);
    // Wider than high in a wide cell, but never flatter than 2 : 3.
    EXPECT_GT(wide.count(kRed, {0, 49, 300, 50}), 130);
    // Row 49 lies just above the centre, where the red upper half is widest. With 100 pixels of
    // height the 2 : 3 limit allows a width of at most 150.
    EXPECT_LT(wide.count(kRed, {0, 49, 300, 50}), 150);
    pie->setCircled(true);
    wide.draw(*chart);
    EXPECT_LT(wide.count(kRed, {0, 49, 300, 50}), 110);  // as wide as high

    pie->setCircled(false);
    Picture p(200, 200);
    p.draw(*chart);
    auto [rx, ry] = p.centroid(kRed);
    auto [bx, by] = p.centroid(kBlue);
    // Pulling out the biggest slice (the first of two equal ones) opens a gap
    // above the centre and moves it up, away from the other.
    EXPECT_EQ(p.bitmap.pixel(100, 95), kRed);
    pie->setExplodeBiggest(40);
    p.draw(*chart);
    // The probes lie five pixels above and below the centre. The upper one now looks through the
    // gap onto the panel, while the lower one still hits the slice that stayed.
    EXPECT_EQ(p.bitmap.pixel(100, 95), kPanel);
    EXPECT_EQ(p.bitmap.pixel(100, 105), kBlue);
    auto [rx2, ry2] = p.centroid(kRed);
    auto [bx2, by2] = p.centroid(kBlue);
    // Red covers 0 to 180 degrees, so it moves along its middle direction of 90 degrees, straight
    // up. That is why the rows must change while the columns checked next may not.
    EXPECT_LT(ry2, ry - 5);
    EXPECT_NEAR(rx2, rx, 1);
    EXPECT_NEAR(bx2, bx, 1);
    (void)by2;
}

TEST(ChartDrawing, ThreeDPiesShowADarkerRimBelow) {
    for (bool view3D : {false, true}) {
        auto chart = bareChart(view3D);
        // A single slice fills the whole pie, so the darker colour can only come from its side.
        addPie(*chart, {{1, kRed}});
        Picture p(200, 200);
        p.draw(*chart);
        // Taken from the same shade() the chart library offers, because the count needs the exact
        // value. A flat pie must not contain it at all.
        const TColor rim = shade(kRed, -0.35);
        if (view3D) {
            EXPECT_GT(p.count(rim), 100);
            EXPECT_GT(p.rows(rim).second, p.rows(kRed).second);  // below the top
        } else {
            EXPECT_EQ(p.count(rim), 0);
        }
    }
}

TEST(ChartDrawing, BarsStandOnZeroInProportionToTheirValues) {
    auto chart = bareChart();
    auto bars = addBars(*chart, {50, 100});
    // Half width leaves a gap between the bars; without it the scan below would find one run
    // instead of two.
    bars->setBarWidthPercent(50);
    Picture p(300, 200);
    p.draw(*chart);
    // The bars' columns in the row just above zero, and their heights.
    const int base = p.rows(kRed).second;
    std::vector<int> middles;
    // Runs one step past the last pixel. There red is false without a pixel being read, which
    // closes a run that touches the right edge.
    for (int x = 0, start = -1; x <= 300; ++x) {
        const bool red = x < 300 && p.bitmap.pixel(x, base) == kRed;
        if (red && start < 0) start = x;
        // The run covers start to x - 1; its middle column keeps clear of the outlines at the
        // sides.
        if (!red && start >= 0) middles.push_back((start + x) / 2), start = -1;
    }
    ASSERT_EQ(middles.size(), 2u);
    auto column = [&](int x) {
        int first = -1, last = -1;
        for (int y = 0; y < 200; ++y)
            if (p.bitmap.pixel(x, y) == kRed) {
                if (first < 0) first = y;
                last = y;
            }
        return std::make_pair(first, last);
    };
    const auto low = column(middles[0]), high = column(middles[1]);
    EXPECT_EQ(low.second, high.second);  // both stand on zero
    // Both ends are inclusive, hence the + 1. Values of 50 and 100 must give heights of 1 to 2.
    EXPECT_NEAR(double(high.second - high.first + 1) / (low.second - low.first + 1), 2.0, 0.05);
}

TEST(ChartDrawing, SideMarginsAndWidthPercentPlaceTheBars) {
    auto measure = [](bool margins, int percent) {
        auto chart = bareChart();
        auto bars = addBars(*chart, {10, 10});
        bars->setSideMargins(margins);
        bars->setBarWidthPercent(percent);
        Picture p(300, 150);
        p.draw(*chart);
        // The left edge shows where the first bar starts, and the row count adds up the widths of
        // both bars.
        const int first = p.firstColumn(kRed);
        return std::make_pair(first, p.count(kRed, {0, 100, 300, 101}));  // one row through both bars
    };
    // Without margins the bottom axis spans -0.5..1.5, two slots that full-width bars fill
    // completely. With margins it spans -1..2, so the same bars fill two slots of three and the
    // first one starts half a slot, about a sixth of the plot, further right.
    const auto [leftOff, widthOff] = measure(false, 100);
    const auto [leftOn, widthOn] = measure(true, 100);
    const auto [leftHalf, widthHalf] = measure(true, 50);
    // Without margins the two bars fill the plot; with them two thirds of it.
    EXPECT_NEAR(double(widthOn) / widthOff, 2.0 / 3.0, 0.03);
    EXPECT_GT(leftOn, leftOff + 30);
    EXPECT_NEAR(double(widthHalf) / widthOn, 0.5, 0.03);
    // A narrower bar stays centred in its slot, so its left edge moves right.
    EXPECT_GT(leftHalf, leftOn);
}

TEST(ChartDrawing, BarsAreCutWhereAZoomedAxisEnds) {
    auto rowsOf = [](double value, bool zoomed) {
        auto chart = bareChart();
        addBars(*chart, {value});
        // Fixing the axis at 0..50 puts a value of 100 at twice the axis' end.
        if (zoomed) chart->leftAxis().setMinMax(0, 50);
        Picture p(200, 160);
        p.draw(*chart);
        return p.rows(kRed);
    };
    // Above the axis' end a bar reaches no higher than one at the end.
    EXPECT_EQ(rowsOf(100, true), rowsOf(50, true));
    // The + 1 turns this into "no lower than": the uncut bar's top may be level with the cut one's
    // or above it.
    EXPECT_LT(rowsOf(100, false).first, rowsOf(100, true).first + 1);
    // Zoomed to a reversed range, bars still stay on the back wall.
    auto chart = bareChart();
    addBars(*chart, {100, 20});
    chart->zoomPercent(300);  // left 200..-100, bottom 1.5..-0.5
    Picture p(200, 160);
    p.draw(*chart);
    // With the legend off, white is the back wall, so its first and last rows bound where bars may
    // appear.
    const auto wall = p.rows(kWhite), bars = p.rows(kRed);
    EXPECT_GE(bars.first, wall.first);
    EXPECT_LE(bars.second, wall.second);
    // Guards against bars that stay on the wall only because they were cut away entirely.
    EXPECT_GT(p.count(kRed), 100);
}

TEST(ChartDrawing, WallsGridLegendTitleAndMarksShowWhenOn) {
    struct Case {
        const char* what;
        std::function<void(TChart&)> turnOn;
        std::function<int(const Picture&)> measure;
    };
    // Each case switches on one part and counts a colour that only this part brings in, so the
    // count has to go from zero to clearly visible.
    const Case cases[] = {
        {"left wall", [](TChart& c) { c.setView3D(true); },
         [](const Picture& p) { return p.count(0x00FF00); }},
        {"grid", [](TChart& c) { c.leftAxis().setGridVisible(true), c.bottomAxis().setGridVisible(true); },
         [](const Picture& p) { return p.count(kGrid); }},
        {"legend", [](TChart& c) { c.legend().setVisible(true); },
         [](const Picture& p) { return p.count(kWhite); }},
        {"title", [](TChart& c) { c.title().setText("Title"), c.title().setVisible(true); },
         [](const Picture& p) { return p.count(kTitle); }},
        {"marks", [](TChart& c) { c.seriesList().front()->setMarksVisible(true); },
         [](const Picture& p) { return p.count(kMarkBox); }},
    };
    for (const Case& c : cases) {
        auto chart = bareChart();
        chart->leftWall().color = 0x00FF00;
        // The back wall must not be white here, because the legend case counts white pixels.
        chart->backWall().color = 0xE0E0E0;
        // The grid lines go off first so that the grid case starts without any gray; the other
        // cases run without them too.
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
        addBars(*chart, {3, 4});
        Picture off(300, 200);
        off.draw(*chart);
        c.turnOn(*chart);
        // A fresh picture, so nothing from the first drawing can be counted.
        Picture on(300, 200);
        on.draw(*chart);
        EXPECT_EQ(c.measure(off), 0) << c.what;
        EXPECT_GT(c.measure(on), 20) << c.what;
    }
}

TEST(ChartDrawing, EveryBarStyleHasItsShape) {
    // The width of the bar at fractions of its height from the top.
    struct Widths {
        int fifth, quarter, half, threeQuarters;
        int widestAtTop;  // over the top third
    };
    // Draws one bar in the given style and measures it by rows. The style is a plain byte, which
    // lets a caller pass a value that has no name.
    auto widths = [](std::uint8_t style) {
        auto chart = bareChart();
        chart->backWall().color = kWhite;
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
        addBars(*chart, {100})->setBarStyle(style);
        Picture p(200, 220);
        p.draw(*chart);
        // Coloured ink in the row (not the wall, the outlines or the panel).
        auto ink = [&](int y) {
            int n = 0;
            // Any colour besides the three excluded ones counts, since gradients and shaded styles
            // do not paint plain red. The scan starts at column 40 to leave out the strip where
            // the left axis stands.
            for (int x = 40; x < 195; ++x) {
                const TColor c = p.bitmap.pixel(x, y);
                n += c != kWhite && c != kBlack && c != kPanel;
            }
            return n;
        };
        int top = -1, bottom = -1;
        for (int y = 0; y < 200; ++y)
            if (ink(y) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        // Rows are taken relative to the bar's own top. For h = 150 they lie 30, 37, 75 and 112
        // pixels below it.
        const int h = bottom - top;
        int widest = 0;
        // An arrow's head is widest in one row only, so a single sample could miss it; the maximum
        // over the top third does not.
        for (int y = top; y < top + h / 3; ++y) widest = std::max(widest, ink(y));
        return Widths{ink(top + h / 5), ink(top + h / 4), ink(top + h / 2), ink(top + 3 * h / 4), widest};
    };
    // 99 matches none of the styles named in this test and must still produce a bar. All four need
    // straight sides, the same width at a quarter and at three quarters of the height.
    for (int style : {int(bsRectangle), int(bsCilinder), int(bsRectGradient), 99}) {
        const Widths w = widths(static_cast<std::uint8_t>(style));
        EXPECT_GT(w.quarter, 20) << int(style);
        EXPECT_NEAR(w.quarter, w.threeQuarters, 2) << int(style);
    }
    const Widths pyramid = widths(bsPyramid), inverted = widths(bsInvPyramid), ellipse = widths(bsEllipse),
                 arrow = widths(bsArrow), box = widths(bsRectangle);
    // The margin of 10 pixels demands a clear taper, more than rounding could cause.
    EXPECT_LT(pyramid.quarter + 10, pyramid.threeQuarters);
    EXPECT_GT(inverted.quarter, inverted.threeQuarters + 10);
    EXPECT_LT(ellipse.fifth + 10, ellipse.half);
    // An ellipse is symmetric about its middle, so rows equally far from both ends are equally
    // wide.
    EXPECT_NEAR(ellipse.quarter, ellipse.threeQuarters, 2);
    // The arrow: a head as wide as a bar over a shaft half as wide.
    EXPECT_NEAR(arrow.widestAtTop, box.threeQuarters, 3);
    EXPECT_NEAR(arrow.threeQuarters, box.threeQuarters / 2, 3);
}

namespace {

// A chart as a client makes one: title, legend, walls, 3-D, all defaults.
std::unique_ptr<TChart> fullChart() { return std::make_unique<TChart>(); }

// The first pair of boxes that overlap, as text; "" when none do.
std::string overlapping(const std::vector<gdi::Rect>& boxes) {
    // Each pair is compared once, as j starts behind i. Returning the indices as text lets a
    // failed comparison with "" say which marks collide.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const gdi::Rect& a = boxes[i];
            const gdi::Rect& b = boxes[j];
            // Edges are exclusive, so boxes that merely touch do not overlap.
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                return "marks " + std::to_string(i) + " and " + std::to_string(j);
        }
    return "";
}

}  // namespace

TEST(ChartMarks, BarsTooSmallToSeeKeepTheirMarks) {
    for (const bool view3D : {false, true}) {
        auto chart = fullChart();
        chart->setView3D(view3D);
        auto s = std::make_shared<TBarSeries>();
        chart->addSeries(s);
        s->setMarksStyle(smsValue);
        // On a scale up to 120, a value of 0.001 is far less than a pixel high in a picture of 320
        // rows, so its bar is as invisible as that of the zero.
        for (double v : {120.0, 0.0, 0.001, 80.0}) s->add(v, "", kAutoColor);
        Picture p(480, 320);
        p.draw(*chart);
        // Read after drawing, since the boxes describe where the marks were placed. Their indices
        // follow the order of the points.
        const auto& boxes = chart->markBoxes();
        ASSERT_EQ(boxes.size(), 4u) << view3D;
        // The marks of the empty months stand at the axis, below the others.
        EXPECT_GT(boxes[1].top, boxes[0].bottom) << view3D;
        EXPECT_GT(boxes[1].top, boxes[3].bottom) << view3D;
        EXPECT_NEAR(boxes[2].top, boxes[1].top, 1) << view3D;
        EXPECT_EQ(overlapping(boxes), "") << view3D;
    }
}

TEST(ChartMarks, MarksKeepClearOfEachOtherWhereThereIsRoom) {
    struct Case {
        const char* what;
        std::function<void(TChart&)> fill;
    };
    const Case cases[] = {
        {"14 slices with long labels",
         [](TChart& c) {
             auto p = std::make_shared<TPieSeries>();
             c.addSeries(p);
             // Values rise from 10 to 49, so the early slices are narrow and their long labels
             // compete for the same space.
             for (int i = 0; i < 14; ++i) p->add(10 + 3 * i, "Department number " + std::to_string(i + 10) + "x", kAutoColor);
         }},
        {"three long names",
         [](TChart& c) {
             auto p = std::make_shared<TPieSeries>();
             c.addSeries(p);
             p->add(40, "Konstantynopolitanczykowianeczka", kAutoColor);
             p->add(35, "Llanfairpwllgwyngyll Gogerych", kAutoColor);
             p->add(25, "San Francisco de Campeche", kAutoColor);
         }},
        {"two bar series in 3-D",
         [](TChart& c) {
             const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
             auto a = std::make_shared<TBarSeries>(), b = std::make_shared<TBarSeries>();
             c.addSeries(a);
             c.addSeries(b);
             // The product is reduced first and the base added last: the first series runs 100,
             // 137, 174, 121 and the second 95, 124, 153, 102. Such uneven neighbours put marks of
             // both series at similar heights.
             for (int i = 0; i < 12; ++i) a->add(100 + 37 * i % 90, months[i], kAutoColor), b->add(95 + 29 * i % 80, months[i], kAutoColor);
         }},
        {"a crowd of small slices",
         [](TChart& c) {
             auto p = std::make_shared<TPieSeries>();
             c.addSeries(p);
             p->add(500, "big", kAutoColor);
             // Each small slice is 1 of 512, about 0.7 degrees, so all twelve marks start within
             // some 8 degrees of the rim.
             for (int i = 0; i < 12; ++i) p->add(1, "small " + std::to_string(i), kAutoColor);
         }},
    };
    for (const Case& c : cases) {
        auto chart = fullChart();
        c.fill(*chart);
        Picture p(800, 600);
        p.draw(*chart);
        // Without a minimum, a chart that dropped every mark would pass the overlap check. Three
        // names need all three marks, while the denser cases may leave some out.
        EXPECT_GE(chart->markBoxes().size(), 3u) << c.what;
        EXPECT_EQ(overlapping(chart->markBoxes()), "") << c.what;
        for (const gdi::Rect& r : chart->markBoxes()) {
            EXPECT_GE(r.left, 0) << c.what;
            EXPECT_LE(r.right, 800) << c.what;
        }
    }
}

TEST(ChartMarks, LongLabelsLeaveThePieRound) {
    for (const bool view3D : {false, true}) {
        auto chart = fullChart();
        chart->setView3D(view3D);
        auto p = std::make_shared<TPieSeries>();
        chart->addSeries(p);
        const TColor colours[] = {kRed, kBlue, 0x00FF00};
        const char* names[] = {"Konstantynopolitanczykowianeczka", "Llanfairpwllgwyngyll Gogerych", "San Francisco"};
        // Explicit colours let the slices be found by exact pixel value; the darker rim of the 3-D
        // view does not match them.
        for (int i = 0; i < 3; ++i) p->add(30 + 5 * i, names[i], colours[i]);
        Picture pic(640, 480);
        pic.draw(*chart);
        // The pie's extent: every pixel of a slice's colour.
        int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const TColor c = pic.bitmap.pixel(x, y);
                if (c == kRed || c == kBlue || c == 0x00FF00) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        const double width = right - left + 1, height = bottom - top + 1;
        // Minimum sizes come first, because a pie squeezed to a few pixels could still have
        // acceptable proportions.
        EXPECT_GT(width, 100) << view3D;
        EXPECT_GT(height, 60) << view3D;
        EXPECT_LE(height / width, 1.05) << view3D;
        EXPECT_GE(height / width, 0.4) << view3D;
    }
}

TEST(ChartLegend, LongTextsLeaveTheRoomToTheSeries) {
    // The box takes a quarter of a wide chart's width (two fifths of a narrow
    // one, up to 120 pixels); longer texts are cut, short ones keep their size.
    const std::vector<LegendEntry> longNames = {{kRed, "30 Konstantynopolitanczykowianeczka"},
                                                {kBlue, "35 Llanfairpwllgwyngyll Gogerych"},
                                                {0x00FF00, "40 San Francisco"}};
    const std::vector<LegendEntry> shortNames = {{kRed, "30 Oslo"}, {kBlue, "35 Bern"}};
    struct Case {
        int width;
        // Only refers to the lists above, so they have to outlive the cases.
        const std::vector<LegendEntry>& entries;
        int most;  // the box's width at most
    };
    // A quarter of 640 is 160 and of 1600 is 400. At 400 two fifths would be 160, so the cap of
    // 120 applies; at 250 they give 100. The short names get a limit of 90, well under their
    // quarter of 160, which shows that the box shrinks to its text.
    const Case cases[] = {{640, longNames, 160}, {1600, longNames, 400}, {400, longNames, 120},
                          {250, longNames, 100}, {640, shortNames, 90}};
    for (const Case& c : cases) {
        Picture p(c.width, 300);
        TChartLegend legend;
        // place() works without a chart: it needs a canvas, the free rectangle and the entries,
        // and returns the box it takes.
        const gdi::Rect box = legend.place(p.bitmap.canvas(), {0, 0, c.width, 300}, c.entries);
        EXPECT_LE(box.width(), c.most) << c.width;
        EXPECT_GT(box.width(), 40) << c.width;
        EXPECT_EQ(box.right, c.width) << c.width;
    }
    // Drawn, the pie gets the room the legend leaves.
    auto chart = fullChart();
    chart->setView3D(false);
    auto pie = std::make_shared<TPieSeries>();
    chart->addSeries(pie);
    const TColor colours[] = {kRed, kBlue, 0x00FF00};
    // Drops the leading number and blank, for example "30 ", because the point already carries
    // that value.
    for (int i = 0; i < 3; ++i) pie->add(30 + 5 * i, longNames[std::size_t(i)].text.substr(3), colours[i]);
    Picture pic(640, 480);
    pic.draw(*chart);
    // Placing the legend again over the whole picture tells where its box lies, which the counting
    // below needs.
    const gdi::Rect legendBox = chart->legend().place(pic.bitmap.canvas(), {0, 0, 640, 480}, chart->legendEntries());
    EXPECT_GE(legendBox.left, 640 - 160);
    const int slices = pic.count([&](TColor c) { return c == kRed || c == kBlue || c == 0x00FF00; });
    // The legend shows the slices' colours as well, so its pixels have to be taken off before the
    // pie's area is judged.
    const int inLegend = pic.count(kRed, legendBox) + pic.count(kBlue, legendBox) + pic.count(0x00FF00, legendBox);
    // A disc of 140 pixels across at least.
    EXPECT_GT(slices - inLegend, 3.14159 * 70 * 70) << slices - inLegend;
}

TEST(ChartLegend, SeveralPiesShowTheColoursTheirSlicesAreDrawnIn) {
    auto chart = fullChart();
    for (const char* year : {"2023", "2024"}) {
        auto p = std::make_shared<TPieSeries>();
        chart->addSeries(p);
        p->setTitle(year);
        p->add(10, "North", kAutoColor);
        p->add(20, "South", kAutoColor);
        p->add(30, "East", kAutoColor);
    }
    // Sets ignore order and repeats, so the test holds whether or not the two pies share colours.
    std::set<TColor> slices;
    for (const auto& s : chart->seriesList())
        for (int i = 0; i < s->count(); ++i) slices.insert(s->pointColor(i));
    std::set<TColor> legend;
    // Equality works both ways: no slice colour may be missing from the legend, and no entry may
    // show a colour that is not drawn.
    for (const LegendEntry& e : chart->legendEntries()) legend.insert(e.color);
    EXPECT_EQ(legend, slices);
    // Beside them a bar series keeps its own entry in its colour.
    auto bars = std::make_shared<TBarSeries>();
    chart->addSeries(bars);
    bars->setTitle("Total");
    bars->add(5, "", kAutoColor);
    const auto entries = chart->legendEntries();
    // Entries follow the order in which the series were added, so the bar series comes last,
    // behind the pies' slices.
    EXPECT_EQ(entries.back().text, "Total");
    EXPECT_EQ(entries.back().color, bars->displayColor());
}
