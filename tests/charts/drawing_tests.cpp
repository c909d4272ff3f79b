// What the Chart object draws into its Image: axes, ticks, labels and dotted
// grid lines where the margins and the Image's size put them, and the point
// lines with their dots, read back pixel by pixel through the Image.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ChartClient.h"

using charttest::Chart;
using charttest::kBlack;
using charttest::kRed;
using charttest::kWhite;
using charttest::kYellow;
using charttest::V;

namespace {

// The 300 x 200 chart with all margins 10: axes at column 10 and row 189,
// plot ends at column 289 and row 10.
struct Standard : Chart {
    Standard() : Chart(300, 200, kYellow) { margins(10, 10, 10, 10); }

    int textWidth(const char* s) { return image.getInt("TextWidth", {V(s)}); }
    int textHeight(const char* s) { return image.getInt("TextHeight", {V(s)}); }
    // Every pixel of the box differs from the background: a label's box,
    // painted white by the solid brush, with its text in black.
    bool boxPainted(int x, int y, int w, int h) { return count(x, y, x + w, y + h, kYellow) == 0; }
};

std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

}  // namespace

TEST(ChartDrawing, XLabelsAxisTicksLabelsAndGrid) {
    Standard c;
    c.chart.call("xLabels", {V("a;b;c")});
    // The axis from (10, 189) to (289, 189) without its end; the ticks and
    // the grid line at 290 cross the row.
    EXPECT_EQ(c.row(189, 0, 300, kBlack), repeat('.', 10) + repeat('x', 279) + ".x" + repeat('.', 9));
    // Only the ticks reach the row below the axis: at 10, 150 and 290 (step 140).
    EXPECT_EQ(c.row(190, 0, 300, kBlack), repeat('.', 10) + "x" + repeat('.', 139) + "x" + repeat('.', 139) + "x" +
                                              repeat('.', 9));
    // Ticks run from row 191 up to 188; the first label gets no grid line.
    EXPECT_EQ(c.column(10, 180, 191, kBlack), "........xxx");
    // Dotted grid lines at 150 and 290 from the axis up to row 11, not to the top margin's row 10.
    for (int x : {150, 290}) {
        EXPECT_EQ(c.count(x, 0, x + 1, 11, kBlack), 0) << x;
        const int dots = c.count(x, 11, x + 1, 189, kBlack);
        EXPECT_GT(dots, 178 / 4) << x;
        EXPECT_LT(dots, 178) << x << ": dotted, not solid";
    }
    EXPECT_EQ(c.count(289, 0, 290, 189, kBlack), 0);
    // Labels hang below the axis from row 191, centred on their ticks.
    for (auto [label, x] : {std::pair{"a", 10}, {"b", 150}}) {
        const int w = c.textWidth(label), h = c.textHeight(label), left = x - w / 2;
        EXPECT_TRUE(c.boxPainted(left, 191, w, h)) << label;
        EXPECT_EQ(c.pixel(left - 1, 191 + h / 2), kYellow) << label;
        EXPECT_EQ(c.pixel(left + w, 191 + h / 2), kYellow) << label;
    }
    EXPECT_EQ(c.image.getInt("PenStyle"), 0) << "the pen style is put back";
}

TEST(ChartDrawing, YLabelsAxisTicksLabelsAndGrid) {
    Standard c;
    c.chart.call("yLabels", {V("0;50;100")});
    // The axis from (10, 10) down to row 188; the ticks at 189 and 9 (step 90) lengthen it.
    EXPECT_EQ(c.column(10, 0, 200, kBlack), repeat('.', 9) + repeat('x', 181) + repeat('.', 10));
    // Left of the axis only the ticks reach column 9: at rows 189, 99 and 9.
    EXPECT_EQ(c.column(9, 0, 200, kBlack), repeat('.', 9) + "x" + repeat('.', 89) + "x" + repeat('.', 89) + "x" +
                                               repeat('.', 10));
    // Dotted grid lines at rows 99 and 9 from the axis to column 288.
    for (int y : {99, 9}) {
        EXPECT_EQ(c.count(289, y, 300, y + 1, kBlack), 0) << y;
        const int dots = c.count(12, y, 289, y + 1, kBlack);
        EXPECT_GT(dots, 277 / 4) << y;
        EXPECT_LT(dots, 277) << y;
    }
    EXPECT_EQ(c.count(12, 189, 300, 190, kBlack), 0) << "no grid line on the first label";

    // Labels right-aligned 4 pixels left of the axis, centred on their ticks:
    // seen whole with room on the left.
    Standard wide;
    wide.margins(40, 10, 10, 10);
    wide.chart.call("yLabels", {V("0;50;100")});
    for (auto [label, y] : {std::pair{"0", 189}, {"50", 99}, {"100", 9}}) {
        const int w = wide.textWidth(label), h = wide.textHeight(label), top = y - h / 2;
        EXPECT_TRUE(wide.boxPainted(40 - 4 - w, top, w, h)) << label;
        EXPECT_EQ(wide.pixel(40 - 4, top + 1), kYellow) << label;
        EXPECT_EQ(wide.pixel(40 - 4 - w - 1, top + 1), kYellow) << label;
    }
}

TEST(ChartDrawing, LabelPositionsRoundHalvesToEven) {
    // A plot 5 pixels wide with three labels: steps of 2.5 put the middle tick
    // at 2 (2.5 to even), not 3.
    Chart x(7, 5);
    x.margins(0, 2, 0, 0);
    x.chart.call("xLabels", {V("a;b;c")});
    EXPECT_EQ(x.row(3, 0, 7, kBlack), "x.x..x.");
    // Up the side: rows 5, 2 (from 2.5) and 0.
    Chart y(6, 6);
    y.margins(2, 0, 1, 0);
    y.chart.call("yLabels", {V("a;b;c")});
    EXPECT_EQ(y.column(1, 0, 6, kBlack), "x.x..x");
}

TEST(ChartDrawing, LabelCountsFollowTheSemicolonList) {
    struct Case {
        const char* text;
        int labels;
    } cases[] = {
        {"Jan 1;Feb 2", 4},           // a blank separates like a semicolon
        {"\"Jan 1\";\"Feb 2\"", 2},   // unless the label is quoted
        {"\"a;b\" c", 2},
        {";;", 3},                    // three empty labels
        {"a;b;", 3},                  // a closing semicolon adds an empty one
        {"  a ; b  ", 2},
        {"", 0},                      // the axis alone
    };
    for (const Case& t : cases) {
        Standard x, y;
        x.chart.call("xLabels", {V(t.text)});
        y.chart.call("yLabels", {V(t.text)});
        EXPECT_EQ(x.count(0, 190, 300, 191, kBlack), t.labels) << "x ticks of " << t.text;
        EXPECT_EQ(y.count(9, 0, 10, 200, kBlack), t.labels) << "y ticks of " << t.text;
        EXPECT_EQ(x.count(10, 189, 289, 190, kBlack), 279) << "x axis of " << t.text;
        EXPECT_EQ(y.count(10, 10, 11, 189, kBlack), 179) << "y axis of " << t.text;
    }
}

TEST(ChartDrawing, OneLabelDrawsTheAxisThenFails) {
    struct Case {
        const char* member;
        int left, right, top, bottom;
        const char* message;
    } cases[] = {
        {"xLabels", 10, 10, 10, 10, "Floating point division by zero"},
        {"xLabels", 150, 150, 10, 10, "Invalid floating point operation"},  // and no plot width
        {"yLabels", 10, 10, 10, 10, "Floating point division by zero"},
        {"yLabels", 10, 10, 100, 100, "Invalid floating point operation"},  // and no plot height
    };
    for (const Case& t : cases) {
        Standard c;
        c.margins(t.left, t.right, t.top, t.bottom);
        EXPECT_EQ(pixtest::failure([&] { c.chart.call(t.member, {V("only")}); }), t.message) << t.member;
        EXPECT_GT(c.count(0, 0, 300, 200, kBlack), 0) << t.member << ": the axis stays";
    }
}

TEST(ChartDrawing, TurnedLabelsRunDownwardsForAnyTrueAngle) {
    auto draw = [](V angle) {
        auto c = std::make_unique<Standard>();
        c->image.put("FontName", {V("Tahoma")});
        c->image.put("FontSize", {V(10)});
        c->chart.call("xLabels", {V("Label;b"), angle});
        return c;
    };
    auto turned = draw(V(true));
    const int w = turned->textWidth("Label"), h = turned->textHeight("Label");
    // Written about (10 + h/2, 193) a quarter turn clockwise: the box lies left
    // of that point and runs down from it.
    int top = 200, bottom = -1, left = 300, right = -1;
    for (int y = 192; y < 200; ++y)  // below the ticks
        for (int x = 0; x < 60; ++x)
            if (turned->pixel(x, y) != kYellow) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    EXPECT_EQ(top, 193);
    EXPECT_EQ(bottom, 199) << "runs off the picture's bottom";
    EXPECT_NEAR(right, 10 + h / 2 - 1, 1);
    EXPECT_NEAR(left, 10 + h / 2 - h, 1);
    EXPECT_GT(w, 200 - 193) << "so the label is longer than the room below the axis";
    EXPECT_EQ(ole::variantToString(*turned->image.get("FontName")), "Tahoma") << "the font stays";

    auto seven = draw(V(7));
    auto flat = draw(V(false));
    EXPECT_EQ(seven->count(0, 190, 60, 200, kYellow), turned->count(0, 190, 60, 200, kYellow));
    for (int y = 190; y < 200; ++y) EXPECT_EQ(seven->row(y, 0, 60, kBlack), turned->row(y, 0, 60, kBlack)) << y;
    EXPECT_NE(flat->count(0, 190, 60, 200, kYellow), turned->count(0, 190, 60, 200, kYellow));
}

TEST(ChartDrawing, PointsLandOnTheAxesEndsAndCarryDots) {
    Standard c;
    c.ranges(0, 10, 0, 100);
    c.image.put("PenColor", {V(kRed)});
    c.chart.put("DotSize", {V(1)});
    c.chart.call("DrawPoints", {V("0;0;10;100")});
    // (MinX, MinY) on (10, 189); (MaxX, MaxY) on (290, 9), one beyond the axes'
    // ends, left out by the line and, at DotSize 1, given no dot.
    EXPECT_EQ(c.pixel(10, 189), kRed);
    EXPECT_EQ(c.pixel(150, 99), kRed);
    EXPECT_EQ(c.pixel(289, 10), kRed);
    EXPECT_EQ(c.pixel(290, 9), kYellow);

    // With the default DotSize of 5: a round dot of that diameter on each point.
    Standard d;
    d.ranges(0, 10, 0, 100);
    d.image.put("PenColor", {V(kRed)});
    d.image.put("PenWidth", {V(2)});
    d.chart.call("DrawPoints", {V("0;0;10;100")});
    // Its right and upper halves (the line comes in from the lower left).
    EXPECT_EQ(d.row(9, 290, 296, kRed), "xxx...");
    EXPECT_EQ(d.column(290, 4, 10, kRed), "...xxx");
    EXPECT_EQ(d.image.getInt("PenWidth"), 2) << "the pen width is put back";
}

TEST(ChartDrawing, LonePointsDotsAndUnpairedValues) {
    struct Case {
        int dotSize;
        const char* points;
        int painted;
    } cases[] = {
        {5, "1;2;3", 21},  // one point at (38, 185); the 3 has no partner
        {5, "1;2", 21},    // a dot of diameter 5
        {1, "1;2", 0},     // no dot at 1 or less
        {0, "1;2", 0},
        {-3, "1;2", 0},    // the pen keeps its width of 1
        {5, "", 0},
    };
    for (const Case& t : cases) {
        Standard c;
        c.ranges(0, 10, 0, 100);
        c.image.put("PenColor", {V(kRed)});
        c.chart.put("DotSize", {V(t.dotSize)});
        c.chart.call("DrawPoints", {V(t.points)});
        EXPECT_EQ(c.count(0, 0, 300, 200, kRed), t.painted) << t.dotSize << " " << t.points;
        if (t.painted) {
            EXPECT_EQ(c.pixel(38, 185), kRed);
        }
    }
}

TEST(ChartDrawing, EachCallIsItsOwnLineAndReversedRangesMirror) {
    Standard c;
    c.ranges(0, 10, 0, 100);
    c.image.put("PenColor", {V(kRed)});
    c.chart.put("DotSize", {V(0)});
    c.chart.call("DrawPoints", {V("0;0;1;0")});
    c.chart.call("DrawPoints", {V("9;0;10;0")});
    EXPECT_EQ(c.row(189, 0, 300, kRed), repeat('.', 10) + repeat('x', 28) + repeat('.', 224) + repeat('x', 28) +
                                            repeat('.', 10));

    Standard m;
    m.ranges(10, 0, 100, 0);
    m.image.put("PenColor", {V(kRed)});
    m.chart.put("DotSize", {V(0)});
    m.chart.call("DrawPoints", {V("2;0;2;50")});  // x = 10 + (2 - 10) * -28 = 234, from row 9 down to 99
    EXPECT_EQ(m.column(234, 0, 200, kRed), repeat('.', 9) + repeat('x', 90) + repeat('.', 101));
}

TEST(ChartDrawing, PointsFarOutsideKeepTheirLinesDirection) {
    // sx = 3, sy = 2: the point (1e9, 1e9) lies 3e9 pixels to the right,
    // beyond 32-bit coordinates. Its line leaves (0, 199) at a slope of -2/3,
    // exactly as a line to (300, -1) does.
    Chart far(300, 200);
    far.ranges(0, 100, 0, 100);
    far.image.put("PenColor", {V(kRed)});
    far.chart.put("DotSize", {V(0)});
    far.chart.call("DrawPoints", {V("0;0;1e9;1e9")});
    Chart near(300, 200);
    near.image.put("PenColor", {V(kRed)});
    near.image.call("MoveTo", {V(0), V(199)});
    near.image.call("LineTo", {V(300), V(-1)});
    for (int x : {0, 1, 2, 30, 150, 298, 299})
        EXPECT_EQ(far.column(x, 0, 200, kRed), near.column(x, 0, 200, kRed)) << x;
    EXPECT_EQ(far.count(0, 0, 300, 200, kRed), 300);

    // A point beyond any 64-bit position fails the call; what was drawn stays.
    Chart beyond(300, 200);
    beyond.ranges(0, 100, 0, 100);
    beyond.image.put("PenColor", {V(kRed)});
    EXPECT_EQ(pixtest::failure([&] { beyond.chart.call("DrawPoints", {V("0;0;1e30;0")}); }),
              "Invalid floating point operation");
    EXPECT_EQ(beyond.pixel(0, 199), kRed) << "the first point's dot";
}

TEST(ChartDrawing, PointFailures) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int left, right;
        double minX, maxX, minY, maxY;
        const char* points;
        const char* message;
        bool firstDotDrawn;
    } cases[] = {
        {10, 10, 0, 0, 0, 0, "", "Floating point division by zero", false},  // the defaults
        {10, 10, 0, 10, 5, 5, "1;1", "Floating point division by zero", false},
        {150, 150, 3, 3, 0, 1, "1;1", "Invalid floating point operation", false},  // no plot width either
        {10, 10, 0, 1e-45, 0, 1, "0;0", "Floating point overflow", false},        // a scale beyond a single
        {10, 10, inf, inf, 0, 1, "0;0", "Invalid floating point operation", false},
        {10, 10, 0, 10, 0, 100, "0;0;5;x;9;9", "'x' is not a valid floating point value", true},
        {10, 10, 0, 10, 0, 100, "0;0;;1", "'' is not a valid floating point value", true},
        {10, 10, 0, 10, 0, 100, "1,5;2", "'1,5' is not a valid floating point value", false},
        {10, 10, 0, 10, 0, 100, "0;0;2;0x10", "'0x10' is not a valid floating point value", true},
    };
    for (const Case& t : cases) {
        Standard c;
        c.margins(t.left, t.right, 10, 10);
        c.ranges(t.minX, t.maxX, t.minY, t.maxY);
        c.image.put("PenColor", {V(kRed)});
        EXPECT_EQ(pixtest::failure([&] { c.chart.call("DrawPoints", {V(t.points)}); }), t.message) << t.points;
        const int painted = c.count(0, 180, 300, 200, kRed);
        if (t.firstDotDrawn)
            EXPECT_EQ(painted, 21) << t.points << ": the dot on (0, 0) and nothing further";
        else
            EXPECT_EQ(painted, 0) << t.points;
    }
    // Set ranges and no points: nothing to draw, no error.
    Standard c;
    c.ranges(-1, 1, -1, 1);
    c.chart.call("DrawPoints", {V("")});
    c.chart.call("DrawPoints", {V("  ")});
    EXPECT_EQ(c.count(0, 0, 300, 200, kYellow), 300 * 200);
}

TEST(ChartDrawing, WorksOnTheImageAsItIsAtEachCall) {
    Standard c;
    c.image.put("PenColor", {V(kRed)});
    c.image.put("PenStyle", {V(1)});  // dashed: the axis in dashes, the grid dotted all the same
    c.chart.call("xLabels", {V("a;b")});
    const int axis = c.count(10, 189, 289, 190, kRed);
    EXPECT_GT(axis, 279 / 2);
    EXPECT_LT(axis, 279);
    const std::string grid = c.column(290, 11, 189, kRed);
    EXPECT_NE(grid.find('x'), std::string::npos);
    EXPECT_EQ(grid.find("xxxx"), std::string::npos) << "dots, not dashes: " << grid;
    EXPECT_EQ(c.image.getInt("PenStyle"), 1) << "the client's pen style is put back";

    // The axis follows the Image's new size.
    c.image.put("PenStyle", {V(0)});
    c.image.put("Height", {V(100)});
    c.image.put("Width", {V(400)});
    c.chart.call("xLabels", {V("")});
    EXPECT_EQ(c.count(10, 89, 389, 90, kRed), 379);
    EXPECT_EQ(c.count(389, 89, 400, 90, kRed), 0);
}
