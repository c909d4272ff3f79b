// Lines and shapes: the pixel rules of the drawing interface (left-out end
// points and edges, reversed corners, alternate fill, arcs counter-clockwise),
// pen styles and modes, hatches, and coordinates far outside the bitmap.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "CanvasFixture.h"

using namespace gdi;
using namespace canvas_test;

namespace {

// Draws lines, boxes, arcs, polygons and hatches on small bitmaps and checks exactly which pixels
// change. Each test fills a bitmap with a flat background, sets pen and brush on its canvas,
// draws, and then reads single pixels, colour counts, ink bounds or a character map of the result.
// The pen makes outlines and the brush fills, so tests give them different colours to tell the two
// apart. Pen position, modes and styles are state of the canvas and carry over from one call to
// the next within a test.
constexpr TColor kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TEST(CanvasLines, LineToLeavesOutItsEndAndTheNextLineContinues) {
    TBitmap b = filled(20, 20, kWhite);
    TCanvas& c = b.canvas();
    c.moveTo(0, 5);
    // Paints columns 0 to 9 and moves the pen to (10, 5) without painting it.
    c.lineTo(10, 5);
    EXPECT_EQ(countColor(b, kBlack, 0, 5, 10, 6), 10);
    EXPECT_EQ(b.pixel(10, 5), kWhite);
    EXPECT_EQ(c.penPos(), (Point{10, 5}));
    c.lineTo(10, 15);
    EXPECT_EQ(b.pixel(10, 5), kBlack);
    EXPECT_EQ(b.pixel(10, 14), kBlack);
    EXPECT_EQ(b.pixel(10, 15), kWhite);
    // Ten pixels for each line: the shared corner is painted once, by the second line. This is why
    // joined lines need the end point left out.
    EXPECT_EQ(countColor(b, kBlack), 20);
}

TEST(CanvasLines, DiagonalAndSteepLinesStepOnePixelPerRowOrColumn) {
    struct Case {
        Point from, to;
        int pixels;
    };
    // The count is the larger of the two distances: (2, 1) to (5, 17) moves 3 across and 16 down,
    // giving 16 pixels. A line to its own start has length 0 and paints nothing.
    for (const Case k : {Case{{0, 0}, {10, 10}, 10}, Case{{10, 10}, {0, 0}, 10}, Case{{2, 1}, {5, 17}, 16},
                         Case{{18, 3}, {1, 7}, 17}, Case{{4, 4}, {4, 4}, 0}}) {
        TBitmap b = filled(20, 20, kWhite);
        b.canvas().moveTo(k.from.x, k.from.y);
        b.canvas().lineTo(k.to.x, k.to.y);
        EXPECT_EQ(countColor(b, kBlack), k.pixels) << map(b, kBlack);
        if (k.pixels) {
            EXPECT_EQ(b.pixel(k.from.x, k.from.y), kBlack);
            EXPECT_EQ(b.pixel(k.to.x, k.to.y), kWhite);
        }
    }
}

TEST(CanvasLines, PolylineAndBezierKeepThePenPosition) {
    TBitmap b = filled(40, 40, kWhite);
    TCanvas& c = b.canvas();
    c.moveTo(3, 4);
    const Point line[] = {{0, 0}, {10, 0}, {10, 10}};
    c.polyline(line);
    // Two segments of ten pixels each; the corner (10, 0) belongs to the second one.
    EXPECT_EQ(countColor(b, kBlack), 20);
    EXPECT_EQ(b.pixel(10, 10), kWhite);  // the last point is left out
    const Point curve[] = {{0, 20}, {10, 10}, {20, 30}, {30, 20}};
    c.polyBezier(curve);
    // Unlike lineTo, neither call moves the pen from where moveTo put it.
    EXPECT_EQ(c.penPos(), (Point{3, 4}));
}

TEST(CanvasLines, BezierNeedsThreePointsPerCurvePlusOne) {
    struct Case {
        int points;
        bool draws;
    };
    const Point all[] = {{0, 10}, {10, 0}, {20, 20}, {30, 10}, {35, 5}, {38, 15}, {39, 10}};
    // Each curve takes three more points after the shared first one, so 4 and 7 fit. With any
    // other count here nothing is drawn, not even the curves that would be complete.
    for (const Case k : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true}, Case{5, false},
                         Case{6, false}, Case{7, true}}) {
        TBitmap b = filled(40, 25, kWhite);
        b.canvas().polyBezier(std::span<const Point>(all, std::size_t(k.points)));
        EXPECT_EQ(countColor(b, kBlack) > 0, k.draws) << k.points << " points";
    }
    // The first curve starts at its first point and ends (left out) at its fourth.
    TBitmap b = filled(40, 25, kWhite);
    b.canvas().polyBezier(std::span<const Point>(all, 4));
    EXPECT_EQ(b.pixel(0, 10), kBlack);
    const Bounds ink = inkBounds(b, kWhite);
    EXPECT_EQ(ink.left, 0);
    // The end point (30, 10) is left out, but the curve may touch column 30 just before it, so 29
    // and 30 both pass.
    EXPECT_LE(ink.right, 30);
    EXPECT_GE(ink.right, 29);
}

TEST(CanvasLines, DashPatternsOnlyAtWidthOneWithGapsInTheSolidBrushColour) {
    TBitmap b = filled(100, 10, kWhite);
    TCanvas& c = b.canvas();
    c.brush().setColor(kBlue);
    c.pen().setStyle(PenStyle::Dash);
    c.moveTo(0, 2);
    c.lineTo(100, 2);
    // A dash is 18 pixels and its gap 6, so the pattern repeats every 24 and column 24 starts the
    // next dash. The gap takes the brush colour because the brush is solid.
    EXPECT_EQ(countColor(b, kBlack, 0, 2, 18, 3), 18);
    EXPECT_EQ(countColor(b, kBlue, 18, 2, 24, 3), 6);
    EXPECT_EQ(b.pixel(24, 2), kBlack);

    c.pen().setStyle(PenStyle::Dot);
    c.brush().setStyle(BrushStyle::Clear);  // transparent background: gaps untouched
    c.moveTo(0, 4);
    c.lineTo(12, 4);
    // Each map row is 100 characters plus a line break, so row 4 starts at 4 * 101. Dots are three
    // pixels on, three off.
    EXPECT_EQ(map(b, kBlack).substr(4 * 101, 12), "###...###...");

    c.pen().setWidth(2);
    c.pen().setStyle(PenStyle::DashDot);
    c.moveTo(0, 7);
    c.lineTo(60, 7);
    EXPECT_EQ(countColor(b, kBlack, 0, 7, 60, 8), 60);  // wide pens draw solid
}

TEST(CanvasLines, WidePenDrawsRoundDotsForZeroLengthLines) {
    struct Case {
        int width, across;
    };
    // At width 1 the left-out end point is the whole line, so nothing appears. Wider pens leave a
    // dot as large as their width.
    for (const Case k : {Case{1, 0}, Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{8, 8}}) {
        TBitmap b = filled(30, 30, kWhite);
        TCanvas& c = b.canvas();
        c.pen().setWidth(k.width);
        c.moveTo(15, 15);
        c.lineTo(15, 15);
        const Bounds ink = inkBounds(b, kWhite);
        // Empty bounds still hold their extreme starting values, so width() and height() mean
        // nothing until a pixel has been counted.
        EXPECT_EQ(ink.empty() ? 0 : ink.width(), k.across) << "width " << k.width;
        EXPECT_EQ(ink.empty() ? 0 : ink.height(), k.across) << "width " << k.width;
        if (k.width >= 5) {
            EXPECT_EQ(b.pixel(ink.left, ink.top), kWhite) << "round, not square";
        }
    }
}

TEST(CanvasLines, WideLineHasRoundCapsAtBothEnds) {
    TBitmap b = filled(40, 20, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setWidth(5);
    c.moveTo(10, 10);
    c.lineTo(30, 10);
    const Bounds ink = inkBounds(b, kWhite);
    // A pen of width 5 reaches two pixels past the centre line on every side: 10 - 2 = 8 and 30 +
    // 2 = 32. The cap covers the end point, which a thin line would leave out.
    EXPECT_EQ(ink.left, 8);
    EXPECT_EQ(ink.right, 32);
    EXPECT_EQ(ink.top, 8);
    EXPECT_EQ(ink.bottom, 12);
}

TEST(CanvasBoxes, RectangleOutlineFillAndExcludedEdges) {
    TBitmap b = filled(30, 30, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setColor(kRed);
    c.brush().setColor(kGreen);
    c.rectangle(10, 10, 20, 20);
    // The box is 10 by 10 because column and row 20 are excluded: 100 pixels less the 8 by 8
    // inside leaves 36 for the frame.
    EXPECT_EQ(countColor(b, kRed), 36);             // the frame 10..19
    EXPECT_EQ(countColor(b, kGreen, 11, 11, 19, 19), 64);  // the inside 11..18
    EXPECT_EQ(b.pixel(19, 19), kRed);
    EXPECT_EQ(b.pixel(20, 15), kWhite);
    EXPECT_EQ(b.pixel(15, 20), kWhite);
}

TEST(CanvasBoxes, ReversedCornersDrawTheSameShape) {
    struct Draw {
        const char* name;
        void (*call)(TCanvas&, int, int, int, int);
    };
    // The lambdas capture nothing, so they convert to plain function pointers and differently
    // shaped calls fit one table. The pie's rays are fixed points and are not swapped with the
    // corners.
    const Draw draws[] = {
        {"rectangle", [](TCanvas& c, int a, int b, int x, int y) { c.rectangle(a, b, x, y); }},
        {"ellipse", [](TCanvas& c, int a, int b, int x, int y) { c.ellipse(a, b, x, y); }},
        {"roundrect", [](TCanvas& c, int a, int b, int x, int y) { c.roundRect(a, b, x, y, 8, 6); }},
        {"fillrect", [](TCanvas& c, int a, int b, int x, int y) { c.fillRect({a, b, x, y}); }},
        {"pie", [](TCanvas& c, int a, int b, int x, int y) { c.pie(a, b, x, y, 40, 0, 0, 40); }},
    };
    for (const Draw& d : draws) {
        TBitmap one = filled(40, 40, kWhite), two = filled(40, 40, kWhite);
        for (TBitmap* b : {&one, &two}) {
            b->canvas().pen().setColor(kRed);
            b->canvas().brush().setColor(kGreen);
        }
        d.call(one.canvas(), 5, 7, 33, 29);
        d.call(two.canvas(), 33, 29, 5, 7);
        // Joining the red and the green map compares outline and fill in one step.
        EXPECT_EQ(map(one, kRed) + map(one, kGreen), map(two, kRed) + map(two, kGreen)) << d.name;
        // Two blank bitmaps would also match, so the shape must have painted something.
        EXPECT_GT(countColor(one, kGreen), 0) << d.name;
    }
}

TEST(CanvasBoxes, FillRectPaintsColumnsAndRowsBeforeTheSecondCorner) {
    TBitmap b = filled(20, 20, kWhite);
    TCanvas& c = b.canvas();
    c.brush().setColor(kGreen);
    // If the mode applied here, green on white would come out as 0xFF00FF and the green count
    // would be 0.
    c.pen().setMode(PenMode::Xor);  // the brush alone is copied
    c.fillRect({0, 0, 10, 10});
    EXPECT_EQ(countColor(b, kGreen), 100);
    EXPECT_EQ(countColor(b, kGreen, 0, 0, 10, 10), 100);
    c.brush().setStyle(BrushStyle::Clear);
    // A clear brush paints nothing, so the earlier square stays as it was.
    c.fillRect({0, 0, 20, 20});
    EXPECT_EQ(countColor(b, kGreen), 100);
}

TEST(CanvasBoxes, WithoutAnOutlineFiguresShrinkByOnePixel) {
    TBitmap b = filled(30, 30, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setStyle(PenStyle::Clear);
    c.brush().setColor(kGreen);
    c.rectangle(10, 10, 20, 20);
    const Bounds ink = inkBounds(b, kWhite);
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.right, 18);
    EXPECT_EQ(ink.bottom, 18);
    // The frame would take 10 to 19; without it the fill covers only 10 to 18, 9 * 9 = 81 pixels.
    EXPECT_EQ(ink.count, 81);
}

TEST(CanvasBoxes, InsideFrameKeepsAWidePenInsideTheBox) {
    struct Case {
        PenStyle style;
        int left, right;
    };
    // The frame line runs along 10 and 39. A solid pen of width 5 is centred on it and spreads two
    // pixels outward, to 8 and 41; InsideFrame moves the stroke inward so that the ink ends at 10
    // and 39.
    for (const Case k : {Case{PenStyle::InsideFrame, 10, 39}, Case{PenStyle::Solid, 8, 41}}) {
        for (bool ellipse : {false, true}) {
            TBitmap b = filled(50, 50, kWhite);
            TCanvas& c = b.canvas();
            c.pen().setWidth(5);
            c.pen().setStyle(k.style);
            c.brush().setStyle(BrushStyle::Clear);
            if (ellipse)
                c.ellipse(10, 10, 40, 40);
            else
                c.rectangle(10, 10, 40, 40);
            const Bounds ink = inkBounds(b, kWhite);
            EXPECT_EQ(ink.left, k.left) << (ellipse ? "ellipse" : "rectangle");
            EXPECT_EQ(ink.right, k.right) << (ellipse ? "ellipse" : "rectangle");
            // The box is square, so the horizontal limits serve for the vertical ones too.
            EXPECT_EQ(ink.top, k.left);
            EXPECT_EQ(ink.bottom, k.right);
        }
    }
}

TEST(CanvasBoxes, EllipseTouchesItsBoxAndLeavesTheCornersOut) {
    for (int size : {1, 2, 3, 10, 11, 100}) {
        TBitmap b = filled(120, 120, kWhite);
        TCanvas& c = b.canvas();
        c.pen().setColor(kRed);
        c.brush().setColor(kGreen);
        // The far edge 5 + size is excluded, so the last inked column is 4 + size. At size 1 that
        // is the single pixel (5, 5).
        c.ellipse(5, 5, 5 + size, 5 + size);
        const Bounds ink = inkBounds(b, kWhite);
        EXPECT_EQ(ink.left, 5) << size;
        EXPECT_EQ(ink.top, 5) << size;
        EXPECT_EQ(ink.right, 4 + size) << size;
        EXPECT_EQ(ink.bottom, 4 + size) << size;
        // Corners and the green centre are checked from size 10 on; the smaller sizes test only
        // the bounds.
        if (size >= 10) {
            EXPECT_EQ(b.pixel(5, 5), kWhite) << size;
            EXPECT_EQ(b.pixel(4 + size, 4 + size), kWhite) << size;
            EXPECT_EQ(b.pixel(5 + size / 2, 5 + size / 2), kGreen) << size;
        }
    }
}

TEST(CanvasBoxes, EllipseOutlineIsClosedAndOnePixelThin) {
    TBitmap b = filled(60, 40, kWhite);
    TCanvas& c = b.canvas();
    c.brush().setStyle(BrushStyle::Clear);
    c.ellipse(0, 0, 60, 40);
    // Each row crosses the outline on the left and on the right, and the
    // outline never doubles up across a row's middle.
    for (int y = 1; y < 39; ++y) {
        int runs = 0;
        // Counts the starts of black runs: a black pixel whose left neighbour is not black.
        // Testing x == 0 first keeps the read at x - 1 inside the row.
        for (int x = 0; x < 60; ++x) runs += b.pixel(x, y) == kBlack && (x == 0 || b.pixel(x - 1, y) != kBlack);
        EXPECT_EQ(runs, 2) << "row " << y << "\n" << map(b, kBlack);
    }
    // 8-connected: flood from one outline pixel reaches all of them.
    std::vector<Point> todo{{0, 20}};
    std::vector<char> seen(60 * 40, 0);
    int reached = 0;
    while (!todo.empty()) {
        const Point p = todo.back();
        todo.pop_back();
        // The range tests must come before seen is indexed, since neighbours are pushed without a
        // check. A pixel may be pushed several times, but seen lets it count once, which also ends
        // the loop.
        if (p.x < 0 || p.y < 0 || p.x >= 60 || p.y >= 40 || seen[p.y * 60 + p.x] || b.pixel(p.x, p.y) != kBlack)
            continue;
        seen[p.y * 60 + p.x] = 1;
        ++reached;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) todo.push_back({p.x + dx, p.y + dy});
    }
    EXPECT_EQ(reached, countColor(b, kBlack));
}

TEST(CanvasBoxes, RoundRectRoundsOnlyTheCorners) {
    TBitmap b = filled(60, 60, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setColor(kRed);
    c.brush().setColor(kGreen);
    // The corner ellipse is 20 wide and 16 high, so the middle of each side is still straight and
    // lies on the box edge: columns 0 and 49, rows 0 and 39.
    c.roundRect(0, 0, 50, 40, 20, 16);
    EXPECT_EQ(b.pixel(0, 0), kWhite);
    EXPECT_EQ(b.pixel(49, 39), kWhite);
    EXPECT_EQ(b.pixel(0, 20), kRed);
    EXPECT_EQ(b.pixel(25, 0), kRed);
    EXPECT_EQ(b.pixel(49, 20), kRed);
    EXPECT_EQ(b.pixel(25, 39), kRed);
    EXPECT_EQ(b.pixel(25, 20), kGreen);
    EXPECT_EQ(b.pixel(50, 20), kWhite);
    // Zero-sized corners give the rectangle.
    TBitmap r1 = filled(60, 60, kWhite), r2 = filled(60, 60, kWhite);
    r1.canvas().roundRect(3, 4, 40, 30, 0, 0);
    r2.canvas().rectangle(3, 4, 40, 30);
    EXPECT_EQ(map(r1, kBlack), map(r2, kBlack));
}

TEST(CanvasArcs, ArcRunsCounterClockwiseFromTheFirstRay) {
    TBitmap b = filled(100, 100, kWhite);
    b.canvas().arc(0, 0, 100, 100, 100, 50, 50, 0);  // right to top: the upper right quarter
    Bounds ink = inkBounds(b, kWhite);
    // The quarter ends near the centre lines, column and row 50; the limits allow for rounding
    // there.
    EXPECT_GE(ink.left, 48);
    EXPECT_LE(ink.bottom, 51);
    EXPECT_EQ(ink.right, 99);
    EXPECT_EQ(ink.top, 0);

    TBitmap r = filled(100, 100, kWhite);
    r.canvas().arc(0, 0, 100, 100, 50, 0, 100, 50);  // top to right: three quarters
    ink = inkBounds(r, kWhite);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.bottom, 99);
    // At 45 degrees a radius of 50 reaches about 35 each way, so the missing quarter of the
    // outline would pass close to (85, 14).
    EXPECT_EQ(r.pixel(85, 14), kWhite);  // the upper right quarter stays empty
    EXPECT_EQ(countColor(r, kBlack, 60, 1, 98, 40), 0);

    TBitmap full = filled(100, 100, kWhite), ell = filled(100, 100, kWhite);
    full.canvas().arc(0, 0, 100, 100, 100, 50, 100, 50);  // the same ray twice: the whole ellipse
    // An arc has no inside to fill, so the ellipse needs a clear brush to be comparable.
    ell.canvas().brush().setStyle(BrushStyle::Clear);
    ell.canvas().ellipse(0, 0, 100, 100);
    EXPECT_EQ(map(full, kBlack), map(ell, kBlack));
}

TEST(CanvasArcs, PieAndChordFillTheirSide) {
    struct Case {
        bool pie;
        // The rays run from the centre through start and end. Pixels in1 and in2 must be filled,
        // out1 and out2 must stay white.
        Point start, end, in1, in2, out1, out2;
    };
    // The chord of the quarter joins (100, 50) and (50, 0), where x - y is 50. (80, 25) gives 55
    // and lies on the arc's side; (40, 40) gives 0 and lies outside. The pie's (60, 40) gives 20,
    // so it is filled only because the pie reaches to the centre.
    const Case cases[] = {
        // A quarter: right to top.
        {true, {100, 50}, {50, 0}, {75, 25}, {60, 40}, {25, 75}, {25, 25}},
        {false, {100, 50}, {50, 0}, {80, 25}, {85, 20}, {40, 40}, {25, 75}},
        // Three quarters: top to right, the long way round.
        {true, {50, 0}, {100, 50}, {25, 25}, {75, 75}, {75, 25}, {80, 20}},
        {false, {50, 0}, {100, 50}, {25, 75}, {40, 40}, {80, 25}, {85, 20}},
    };
    for (const Case& k : cases) {
        TBitmap b = filled(100, 100, kWhite);
        TCanvas& c = b.canvas();
        c.pen().setColor(kRed);
        c.brush().setColor(kGreen);
        if (k.pie)
            c.pie(0, 0, 100, 100, k.start.x, k.start.y, k.end.x, k.end.y);
        else
            c.chord(0, 0, 100, 100, k.start.x, k.start.y, k.end.x, k.end.y);
        const std::string what = std::string(k.pie ? "pie " : "chord ") + std::to_string(k.start.x);
        EXPECT_EQ(b.pixel(k.in1.x, k.in1.y), kGreen) << what;
        EXPECT_EQ(b.pixel(k.in2.x, k.in2.y), kGreen) << what;
        EXPECT_EQ(b.pixel(k.out1.x, k.out1.y), kWhite) << what;
        EXPECT_EQ(b.pixel(k.out2.x, k.out2.y), kWhite) << what;
        // Only the pie draws the two radii; the chord has a single straight edge elsewhere.
        if (k.pie) {
            EXPECT_EQ(b.pixel(70, 50), kRed) << what;  // the radius along the ray to the right
            EXPECT_EQ(b.pixel(50, 30), kRed) << what;  // and the one to the top
        }
    }
}

TEST(CanvasPolygons, AlternateFillLeavesTheStarsMiddleEmpty) {
    TBitmap b = filled(100, 100, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setStyle(PenStyle::Clear);
    c.brush().setColor(kGreen);
    // Each edge skips one tip, so the edges cross and go round the middle twice. From there a ray
    // outward meets an even number of edges, which alternate filling treats as outside; the tips
    // are met once and filled.
    const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    c.polygon(star);
    EXPECT_EQ(b.pixel(50, 50), kWhite);
    EXPECT_EQ(b.pixel(50, 15), kGreen);
    EXPECT_EQ(b.pixel(20, 40), kGreen);
}

TEST(CanvasPolygons, FillStopsBeforeRightAndBottomEdgesAndTheOutlineCoversThem) {
    TBitmap b = filled(30, 30, kWhite);
    TCanvas& c = b.canvas();
    c.pen().setStyle(PenStyle::Clear);
    c.brush().setColor(kGreen);
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    c.polygon(square);
    // The fill covers 0 to 9 both ways. A polygon without an outline does not shrink by a further
    // pixel as a rectangle does.
    EXPECT_EQ(countColor(b, kGreen), 100);
    EXPECT_EQ(countColor(b, kGreen, 0, 0, 10, 10), 100);

    TBitmap o = filled(30, 30, kWhite);
    o.canvas().pen().setColor(kRed);
    o.canvas().brush().setColor(kGreen);
    o.canvas().polygon(square);
    // The outline spans 0 to 10, an 11 by 11 square: 121 pixels less the 81 inside leaves 40.
    EXPECT_EQ(countColor(o, kRed), 40);  // the outline through every corner, 0..10
    EXPECT_EQ(countColor(o, kGreen), 81);
    EXPECT_EQ(o.pixel(10, 10), kRed);

    TBitmap few = filled(10, 10, kWhite);
    // A single point makes neither an area nor a line, so both calls leave the bitmap white.
    const Point one[] = {{5, 5}};
    few.canvas().polygon(one);
    few.canvas().polyline(one);
    EXPECT_EQ(countColor(few, kWhite), 100);
}

TEST(CanvasModes, SixteenRasterOperationsOnLinesAndFills) {
    // Destination 11001100 and pen 10101010 in every channel: each operation
    // leaves its own truth table in the byte.
    const TColor d = 0xCCCCCC, p = 0xAAAAAA;
    // The index is the numeric value of the pen mode, so this table depends on the order of the
    // enumerators. Entry 12 is 0xCC & 0xAA = 0x88, entry 10 is 0xCC | 0xAA = 0xEE and entry 14 is
    // 0xCC ^ 0xAA = 0x66.
    const TColor expected[16] = {0x000000, 0xFFFFFF, 0xCCCCCC, 0x333333, 0xAAAAAA, 0x555555, 0xBBBBBB, 0x222222,
                                 0xDDDDDD, 0x444444, 0xEEEEEE, 0x111111, 0x888888, 0x777777, 0x666666, 0x999999};
    for (int mode = 0; mode < 16; ++mode) {
        for (PixelFormat format : {PixelFormat::Device, PixelFormat::Bits24}) {
            TBitmap b = filled(20, 20, d);
            b.setPixelFormat(format);
            TCanvas& c = b.canvas();
            c.pen().setMode(static_cast<PenMode>(mode));
            c.pen().setColor(p);
            c.brush().setColor(p);
            c.moveTo(0, 1);
            c.lineTo(20, 1);
            c.rectangle(2, 4, 12, 14);
            EXPECT_EQ(b.pixel(5, 1), expected[mode]) << "line, mode " << mode;
            // A corner, where two sides meet. It must be combined just once: a second exclusive-or
            // would bring back 0xCC.
            EXPECT_EQ(b.pixel(2, 4), expected[mode]) << "outline, mode " << mode;
            EXPECT_EQ(b.pixel(6, 8), expected[mode]) << "fill, mode " << mode;
            EXPECT_EQ(b.pixel(15, 8), d) << "untouched, mode " << mode;
        }
    }
}

TEST(CanvasModes, XorTwiceRestoresAndPaletteBitmapsMatchTheResult) {
    TBitmap b = filled(20, 20, 0x336699);
    TCanvas& c = b.canvas();
    c.pen().setMode(PenMode::Xor);
    c.pen().setColor(0xFFFFFF);
    c.brush().setStyle(BrushStyle::Clear);
    c.ellipse(2, 2, 18, 18);
    // Every bit flips under white: 0x336699 becomes 0xCC9966.
    EXPECT_EQ(b.pixel(2, 10), 0xCC9966);
    c.ellipse(2, 2, 18, 18);
    // The second drawing must hit the same pixels as the first, so that all 20 * 20 return to the
    // old colour.
    EXPECT_EQ(countColor(b, 0x336699), 400);

    TBitmap m = filled(10, 10, kWhite);
    m.setPixelFormat(PixelFormat::Bits1);
    // Inverting white gives black, which a one-bit bitmap can also hold.
    m.canvas().pen().setMode(PenMode::Not);
    m.canvas().moveTo(0, 0);
    m.canvas().lineTo(10, 0);
    EXPECT_EQ(countColor(m, kBlack), 10);

    TBitmap p = filled(10, 10, kWhite);
    p.setPixelFormat(PixelFormat::Bits8);
    p.canvas().pen().setColor(kRed);
    p.canvas().moveTo(0, 3);
    p.canvas().lineTo(10, 3);
    // Red must come back exactly, not as a nearby palette colour.
    EXPECT_EQ(countColor(p, kRed), 10);
}

TEST(CanvasHatches, EightByEightCellsAnchoredAtTheOrigin) {
    struct Case {
        BrushStyle style;
        bool (*on)(int x, int y);
    };
    // Each function says whether a bitmap pixel belongs to the hatch, by its place in the 8 by 8
    // cell. The vertical hatch has column 4 of each cell, so within columns 5 to 20 it paints 12
    // and 20.
    const Case cases[] = {
        {BrushStyle::Horizontal, [](int, int y) { return y % 8 == 3; }},
        {BrushStyle::Vertical, [](int x, int) { return x % 8 == 4; }},
        {BrushStyle::FDiagonal, [](int x, int y) { return x % 8 == y % 8; }},
        {BrushStyle::BDiagonal, [](int x, int y) { return x % 8 == 7 - y % 8; }},
        {BrushStyle::Cross, [](int x, int y) { return y % 8 == 3 || x % 8 == 4; }},
        {BrushStyle::DiagCross, [](int x, int y) { return x % 8 == y % 8 || x % 8 == 7 - y % 8; }},
    };
    for (const Case& k : cases) {
        TBitmap b = filled(24, 24, kWhite);
        TCanvas& c = b.canvas();
        c.brush().setStyle(k.style);
        c.brush().setColor(kRed);
        c.fillRect({5, 3, 21, 19});  // not on a cell boundary: the cells stay on the bitmap's grid
        // The expected picture is built in the format of map(), so a failure shows both pictures
        // as text.
        std::string want;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x)
                want += x >= 5 && x < 21 && y >= 3 && y < 19 && k.on(x, y) ? '#' : '.';
            want += '\n';
        }
        EXPECT_EQ(map(b, kRed), want) << "style " << static_cast<int>(k.style);
        // Red and white together must account for all pixels; a gap filled with some third colour
        // would break the sum.
        EXPECT_EQ(countColor(b, kRed) + countColor(b, kWhite), 24 * 24) << "gaps stay untouched";
    }
}

TEST(CanvasHatches, HatchedShapesKeepTheirBackground) {
    TBitmap b = filled(30, 30, kBlue);
    TCanvas& c = b.canvas();
    c.brush().setStyle(BrushStyle::Vertical);
    c.brush().setColor(kGreen);
    c.pen().setStyle(PenStyle::Clear);
    c.ellipse(0, 0, 30, 30);
    // Column 12 is 4 within its cell and lies on the hatch; column 13 is 5 and keeps the blue
    // beneath.
    EXPECT_EQ(b.pixel(12, 15), kGreen);
    EXPECT_EQ(b.pixel(13, 15), kBlue);
}

TEST(CanvasFar, HugeCoordinatesFinishAndDrawTheVisiblePart) {
    constexpr int lo = INT_MIN, hi = INT_MAX;
    TBitmap b = filled(100, 100, kWhite);
    TCanvas& c = b.canvas();
    c.moveTo(lo, lo);
    // The distance is 2^32 - 1 on each axis, which overflows an int, so the line has to be
    // computed in a wider type and cut to the bitmap. What remains is the diagonal, one pixel for
    // each of 100 rows.
    c.lineTo(hi, hi);
    EXPECT_EQ(b.pixel(50, 50), kBlack);
    EXPECT_EQ(countColor(b, kBlack), 100);

    c.brush().setColor(kGreen);
    c.ellipse(lo, lo, hi, hi);
    // The ellipse's outline lies far outside, so its fill covers the whole bitmap, the black
    // diagonal included.
    EXPECT_EQ(countColor(b, kGreen), 100 * 100);

    b.fill(kWhite);
    // The left and right sides are out of sight, while the top edge still shows on row 10 and the
    // fill below it.
    c.rectangle(lo, 10, hi, 20);
    EXPECT_EQ(b.pixel(50, 10), kBlack);
    EXPECT_EQ(b.pixel(50, 15), kGreen);

    // Everything else with far-away corners: no error, no hang.
    c.pen().setWidth(7);
    c.roundRect(lo, lo, hi, hi, hi, hi);
    c.pie(lo, lo, hi, hi, hi, 0, 0, lo);
    c.chord(lo, lo, hi, hi, lo, 0, 0, hi);
    c.arc(lo, lo, hi, hi, 0, lo, hi, 0);
    const Point far[] = {{lo, lo}, {hi, 0}, {0, hi}, {lo, hi}, {hi, lo}};
    c.polygon(far);
    c.polyline(far);
    const Point bez[] = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    c.polyBezier(bez);
    c.lineTo(lo, 50);
    c.pen().setWidth(1);
    c.pen().setStyle(PenStyle::DashDotDot);
    c.polygon(far);
    c.ellipse(lo, lo, hi, hi);
    c.pie(lo, lo, hi, hi, hi, 0, 0, lo);
    c.fillRect({lo, lo, hi, hi});
    c.textOut(hi, hi, "far away");
    c.textOut(lo, lo, "far away", 45);
    // The pen was last moved by lineTo to row 50, so a y of lo shows that textOut moves it too.
    EXPECT_EQ(c.penPos().y, lo);
}

}  // namespace

// A solid fill of a packed or indexed raster stores in every pixel what one
// pixel painted alone would hold, across partial and whole bytes.
TEST(CanvasBoxes, SolidFillOfPackedRastersMatchesPixelByPixel) {
    struct Format {
        int bpp;
        // Red, green and blue bit masks for the direct-colour formats; they stay zero for the
        // indexed ones.
        std::uint32_t masks[3];
    };
    const Format formats[] = {{1, {}}, {2, {}}, {4, {}}, {8, {}}, {16, {0x7C00, 0x3E0, 0x1F}}, {32, {0xFF0000, 0xFF00, 0xFF}}};
    const TColor colours[] = {kGreen, kWhite, 0x123456, 0};
    // Half-open column ranges. At one bit per pixel, 8 to 16 is exactly one byte, 7 to 8 the last
    // bit of a byte, and 5 to 21 covers three bits, a whole byte and five bits.
    const int spans[][2] = {{0, 37}, {3, 4}, {3, 5}, {5, 21}, {7, 8}, {8, 16}, {1, 36}};
    for (const Format& f : formats)
        for (TColor colour : colours)
            for (const auto& s : spans) {
                TBitmap b, expected;
                // An odd width of 37 leaves the last byte partly used in the formats below 8 bits.
                b.assign(37, 3, f.bpp, {}, f.masks[0], f.masks[1], f.masks[2]);
                // A mixed pattern of white and grey makes any neighbour that the fill disturbs
                // visible in the stored bytes.
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 37; ++x) b.setPixel(x, y, (x * 7 + y) % 3 ? kWhite : 0x808080);
                // Taken after the pattern is laid, so both bitmaps start from the same content.
                expected = b;
                for (int x = s[0]; x < s[1]; ++x) expected.setPixel(x, 1, colour);
                b.canvas().brush().setColor(colour);
                b.canvas().fillRect({s[0], 1, s[1], 2});
                // Rows 0 and 2 are compared as well, since the fill is one row high and must not
                // reach them. The raw bytes are compared over the whole stride, not the colours
                // read back.
                for (int y = 0; y < 3; ++y)
                    ASSERT_EQ(std::memcmp(b.scanLine(y), expected.scanLine(y), std::size_t(b.stride())), 0)
                        << f.bpp << " bits, colour " << colour << ", " << s[0] << "-" << s[1] << ", row " << y;
            }
}
