// The chart's model: automatic axis ranges, the percentage zoom, the title's
// lines and the legend's entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "TestSupport.h"
#include "platform/chartkit/TChart.h"

using namespace chartkit;

namespace {

// Both ends as one pair, so a single exact comparison covers them; the expected numbers have exact
// binary forms.
std::pair<double, double> rangeOf(const TChartAxis& a) { return {a.minimum(), a.maximum()}; }

// Returns the series the chart also holds, so a test can change it after it was added.
std::shared_ptr<TBarSeries> bars(TChart& chart, std::initializer_list<double> values) {
    auto s = std::make_shared<TBarSeries>();
    chart.addSeries(s);
    for (double v : values) s->add(v, "", kAutoColor);
    return s;
}

}  // namespace

// One chart grows step by step here, so each expected range depends on all the series added before
// it.
TEST(ChartAxes, AutomaticRangesFollowTheBars) {
    TChart chart;
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(0.0, 0.0));
    EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(0.0, 0.0));
    // Pies use no axis.
    auto pie = std::make_shared<TPieSeries>();
    chart.addSeries(pie);
    // The pie stays in the chart, so the later maximum of 70 shows again that its 500 does not
    // count.
    pie->add(500, "", kAutoColor);
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(0.0, 0.0));

    auto a = bars(chart, {30, 70, 50});
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(0.0, 70.0));  // bars stand on zero
    EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(-1.0, 3.0));  // a free slot's half at each end
    a->setSideMargins(false);
    // Bars sit at 0, 1 and 2 and reach half a slot to each side; the margins had added another
    // half.
    EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(-0.5, 2.5));
    // NaN and infinity leave the left range alone but still take a slot: five points end at 4 +
    // 0.5. The new series keeps its default margins, yet switching them off on the first one is
    // enough to drop them from the shared axis.
    auto b = bars(chart, {-20, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 5, 6});
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(-20.0, 70.0));
    EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(-0.5, 4.5));
    // Right and top axes carry no series.
    EXPECT_EQ(rangeOf(chart.rightAxis()), std::make_pair(0.0, 0.0));
    EXPECT_EQ(rangeOf(chart.topAxis()), std::make_pair(0.0, 0.0));
}

TEST(ChartAxes, ZoomMovesEveryAxisAboutItsCentre) {
    struct Case {
        double percent, lo, hi;
    };
    // Each end moves inwards by span * (percent - 100) / 100. At 120 the span of 100 gives 20, so
    // 0..100 becomes 20..80; at 50 the ends move out by 50. At 150 they meet in the centre, and
    // beyond that the range is reversed.
    const Case cases[] = {{100, 0, 100}, {50, -50, 150}, {120, 20, 80}, {0, -100, 200}, {150, 50, 50}, {200, 100, 0}};
    for (const Case& c : cases) {
        TChart chart;
        for (TChartAxis* a : {&chart.leftAxis(), &chart.rightAxis(), &chart.topAxis(), &chart.bottomAxis()})
            a->setMinMax(0, 100);
        chart.zoomPercent(c.percent);
        for (TChartAxis* a : {&chart.leftAxis(), &chart.rightAxis(), &chart.topAxis(), &chart.bottomAxis()}) {
            EXPECT_DOUBLE_EQ(a->minimum(), c.lo) << c.percent;
            EXPECT_DOUBLE_EQ(a->maximum(), c.hi) << c.percent;
            EXPECT_FALSE(a->automatic());
        }
    }
}

TEST(ChartAxes, ZoomStartsFromTheAutomaticRangeAndFixesIt) {
    TChart chart;
    bars(chart, {40, 80});  // left 0..80, bottom -1..2
    // A quarter of the span comes off each end: 20 of the left axis' 80, and 0.75 of the bottom
    // axis' 3.
    chart.zoomPercent(125);
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(20.0, 60.0));
    EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(-0.25, 1.25));
    // An axis without a span has nothing to scale and stays at zero.
    EXPECT_EQ(rangeOf(chart.rightAxis()), std::make_pair(0.0, 0.0));
    // Fixed now: more bars do not move it.
    chart.seriesList().front()->add(500, "", kAutoColor);
    EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(20.0, 60.0));
}

TEST(ChartAxes, ZoomArithmeticFaultsAreReportedAndChangeNothing) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lo, hi, percent;
        const char* message;
    };
    // A zoom that fails on one axis must leave all of them alone. In the last case only the left
    // axis overflows, as its span of 2e308 is beyond a double, while the bottom one could have
    // been zoomed; it still has to stay at 1..2.
    const Case cases[] = {
        {0, 100, nan, "Invalid floating point operation"},
        {0, 100, inf, "Floating point overflow"},
        {0, 100, -inf, "Floating point overflow"},
        {0, 0, inf, "Invalid floating point operation"},  // no span times an infinite factor
        {-1e308, 1e308, 300, "Floating point overflow"},
    };
    for (const Case& c : cases) {
        TChart chart;
        chart.leftAxis().setMinMax(c.lo, c.hi);
        chart.bottomAxis().setMinMax(1, 2);
        EXPECT_EQ(pixtest::errorOf([&] { chart.zoomPercent(c.percent); }), c.message) << c.percent;
        EXPECT_EQ(rangeOf(chart.leftAxis()), std::make_pair(c.lo, c.hi));
        EXPECT_EQ(rangeOf(chart.bottomAxis()), std::make_pair(1.0, 2.0));
        // A failed zoom must not turn an automatic axis into a fixed one either.
        EXPECT_TRUE(chart.rightAxis().automatic());
    }
}

TEST(ChartTitle, TextIsSplitIntoLinesAndJoinedWithLineBreaks) {
    struct Case {
        const char* set;
        std::vector<std::string> lines;
        const char* read;
    };
    // A break ends a line and does not open a new one, so "a\r\n" is one line and "\r\n" a single
    // empty one. CR LF counts as one break, a lone CR or LF as one too. Reading puts a break after
    // every line, the last included, so the text read back can be longer than the text set.
    const Case cases[] = {
        {"", {}, ""},
        {"Sales", {"Sales"}, "Sales\r\n"},
        {"a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"a\nb\rc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
        {"a\r\n", {"a"}, "a\r\n"},
        {"a\r\n\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"\r\n", {""}, "\r\n"},
    };
    for (const Case& c : cases) {
        TChartTitle title;
        title.setText(c.set);
        EXPECT_EQ(title.lines(), c.lines) << c.set;
        EXPECT_EQ(title.text(), c.read) << c.set;
    }
}

TEST(ChartLegend, OneSeriesListsItsPointsSeveralListTheSeriesOrTheirSlices) {
    TChart chart;
    EXPECT_TRUE(chart.legendEntries().empty());
    auto pie = std::make_shared<TPieSeries>();
    chart.addSeries(pie);
    pie->add(30, "Apples", 0x0000FF);
    pie->add(10, "Pears", kAutoColor);
    // The percentage is the point's share of its series: 30 of 30 + 10 is 75%.
    chart.legend().setTextStyle(ltsRightPercent);
    auto entries = chart.legendEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Apples 75%");
    EXPECT_EQ(entries[0].color, 0x0000FF);
    // pointColor() resolves kAutoColor, so the legend has to show the resolved colour and not the
    // marker value.
    EXPECT_EQ(entries[1].color, pie->pointColor(1));

    auto bar = std::make_shared<TBarSeries>();
    chart.addSeries(bar);
    bar->setTitle("Sold");
    entries = chart.legendEntries();
    // The pie by its slices, as it is drawn (no one colour shows it), the bar series by its title.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "Apples 75%");
    EXPECT_EQ(entries[0].color, 0x0000FF);
    EXPECT_EQ(entries[1].color, pie->pointColor(1));
    EXPECT_EQ(entries[2].text, "Sold");
    EXPECT_EQ(entries[2].color, bar->seriesColor());

    // A hidden series is not counted when the legend chooses between points and titles, so the
    // rule for a single series applies again.
    pie->setShowInLegend(false);
    entries = chart.legendEntries();
    EXPECT_TRUE(entries.empty());  // the bar series alone, with no points
}
