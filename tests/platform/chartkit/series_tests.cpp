// Series: points, their texts in every mark and legend style, their colours,
// and the pie and bar settings with their limits.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "platform/chartkit/TChart.h"

using namespace chartkit;

namespace {

// Checks what a series reports about its points and settings. Points go in through add with a
// value, a text and a colour; the tests then read the mark text, legend text and colour derived
// from them, and see how those change with the style, a delete or a new series colour. Some
// settings belong to a single series and have limits. Others, such as circled and side margins,
// spread through the parent chart to series of the same kind, so those tests build a chart first.
const TColor kRed = 0x0000FF, kBlue = 0xFF0000;

// 25 "A", 75 "" (no label), -50 "C": a total of 150.
std::shared_ptr<TPieSeries> threeSlices() {
    // The shares follow from the sum of magnitudes, 25 + 75 + 50 = 150: 16.67%, 50% and -33.33%.
    // Only the middle point has a colour of its own.
    auto s = std::make_shared<TPieSeries>();
    s->add(25, "A", kAutoColor);
    s->add(75, "", kRed);
    s->add(-50, "C", kAutoColor);
    return s;
}

}  // namespace

TEST(ChartSeries, PointsAreAppendedWithTheirPositionAsXAndDeletedWithinBounds) {
    TPieSeries s;
    EXPECT_EQ(s.add(1, "a", kAutoColor), 0);
    EXPECT_EQ(s.add(2, "b", kAutoColor), 1);
    EXPECT_EQ(s.add(3, "c", kAutoColor), 2);
    s.deletePoint(0);
    EXPECT_EQ(s.count(), 2);
    // X values stay what they were when added; a new point takes the count.
    EXPECT_EQ(s.point(0).x, 1);
    // After the delete, "b" and "c" keep x 1 and 2, and the count of 2 becomes the new x as well.
    // So two points now share x 2: a position is not a unique key.
    EXPECT_EQ(s.add(4, "d", kAutoColor), 2);
    EXPECT_EQ(s.point(2).x, 2);
    // With three points left, 3 is the first index past the end. A refused delete must leave the
    // count alone.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_EQ(pixtest::errorOf([&] { s.deletePoint(bad); }),
                  "List index out of bounds (" + std::to_string(bad) + ")");
        EXPECT_EQ(s.count(), 3);
    }
    s.clear();
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.add(5, "e", kAutoColor), 0);
}

TEST(ChartSeries, MarkTextInEveryStyle) {
    auto s = threeSlices();
    struct Case {
        std::uint8_t style;
        int point;
        const char* text;
    };
    // A point without a label shows its value in the label's place. With smsLabelValue the value
    // is then written once, "75" and not "75 75".
    const Case cases[] = {
        {smsValue, 0, "25"},
        {smsPercent, 0, "16.67%"},
        {smsLabel, 0, "A"},
        {smsLabel, 1, "75"},  // no label: the value
        {smsLabelPercent, 1, "75 50%"},
        {smsLabelValue, 0, "A 25"},
        {smsLabelValue, 1, "75"},
        {smsLegend, 0, "25 A"},  // the legend style given: value, then text
        {smsPercentTotal, 2, "-33.33% of 150"},
        {smsLabelPercentTotal, 0, "A 16.67% of 150"},
        {smsXValue, 2, "2"},
        {9, 0, "A"},  // outside the list: the label
        {255, 1, "75"},
    };
    for (const Case& c : cases) {
        s->setMarksStyle(c.style);
        // The second argument is a legend style, and here it shows in the smsLegend row. The style
        // is a byte, so it is cast to int to print as a number instead of a character.
        EXPECT_EQ(s->markText(c.point, ltsLeftValue), c.text) << int(c.style) << " " << c.point;
    }
}

TEST(ChartSeries, XValueMarksKeepThePositionAtAddingAfterDeletes) {
    TBarSeries s;
    s.setMarksStyle(smsXValue);
    // The values 0, 10, 20, 30 differ from the positions 0 to 3, so a mark that showed the value
    // by mistake would fail.
    for (int i = 0; i < 4; ++i) s.add(10 * i, "", kAutoColor);
    s.deletePoint(1);
    EXPECT_EQ(s.markText(0, 0), "0");
    EXPECT_EQ(s.markText(1, 0), "2");
    EXPECT_EQ(s.markText(2, 0), "3");
}

TEST(ChartSeries, LegendTextInEveryStyle) {
    auto s = threeSlices();
    struct Case {
        std::uint8_t style;
        int point;
        const char* text;
    };
    // The same fallback holds in the legend: point 1 has no label and reads "75" under
    // ltsLeftValue, not "75 75". Styles 6 and 200 lie outside the list and give the plain text.
    const Case cases[] = {
        {ltsPlain, 0, "A"},         {ltsPlain, 1, "75"},         {ltsLeftValue, 0, "25 A"},
        {ltsLeftValue, 1, "75"},    {ltsRightValue, 0, "A 25"},  {ltsLeftPercent, 0, "16.67% A"},
        {ltsRightPercent, 2, "C -33.33%"}, {ltsXValue, 2, "2"},  {6, 0, "A"},
        {200, 2, "C"},
    };
    for (const Case& c : cases) EXPECT_EQ(s->legendText(c.point, c.style), c.text) << int(c.style);
}

TEST(ChartSeries, NumbersAreWrittenPlainlyAndAZeroTotalGivesNoPercent) {
    TBarSeries s;
    s.setMarksStyle(smsValue);
    // The expected texts show at most three decimals, no digit grouping, no sign on a negative
    // zero, and an exponent for 1e20.
    const double values[] = {0.5, 1.0 / 3, 1234567.25, -0.0, 1e20};
    const char* texts[] = {"0.5", "0.333", "1234567.25", "0", "1e+20"};
    for (int i = 0; i < 5; ++i) {
        s.add(values[i], "", kAutoColor);
        EXPECT_EQ(s.markText(i, 0), texts[i]);
    }
    TPieSeries zero;
    // A lone zero makes the total 0, and 0 / 0 has no meaningful share; the text must still be a
    // plain "0%".
    zero.add(0, "z", kAutoColor);
    zero.setMarksStyle(smsPercent);
    EXPECT_EQ(zero.markText(0, 0), "0%");
}

TEST(ChartSeries, AutomaticColoursComeFromThePaletteOrTheSeries) {
    TChart chart;
    auto pie = threeSlices();
    auto bar = std::make_shared<TBarSeries>();
    chart.addSeries(pie);
    chart.addSeries(bar);
    // Every series gets a colour of its own.
    EXPECT_NE(pie->seriesColor(), kAutoColor);
    EXPECT_NE(bar->seriesColor(), kAutoColor);
    EXPECT_NE(pie->seriesColor(), bar->seriesColor());
    // A pie colours each slice from the palette; a point's own colour stays.
    EXPECT_NE(pie->pointColor(0), pie->pointColor(2));
    EXPECT_EQ(pie->pointColor(1), kRed);
    // Bars take the series colour unless given one.
    bar->add(1, "", kAutoColor);
    bar->add(2, "", kBlue);
    EXPECT_EQ(bar->pointColor(0), bar->seriesColor());
    EXPECT_EQ(bar->pointColor(1), kBlue);
    // A point added earlier with kAutoColor follows the new series colour, so its colour is not
    // fixed when it is added.
    bar->setSeriesColor(0x123456);
    EXPECT_EQ(bar->pointColor(0), 0x123456);
}

TEST(ChartSeries, RotationAngleIsKeptModulo360AndRefusesNegatives) {
    TPieSeries s;
    // Whole turns are dropped: 725 = 2 * 360 + 5 gives 5.
    const int cases[][2] = {{0, 0}, {90, 90}, {359, 359}, {360, 0}, {450, 90}, {725, 5}};
    for (const auto& c : cases) {
        s.setRotationAngle(c[0]);
        EXPECT_EQ(s.rotationAngle(), c[1]) << c[0];
    }
    s.setRotationAngle(30);
    // -360 would reduce to 0, so the sign has to be tested before the modulo. The angle of 30 set
    // above must survive each refusal.
    for (int bad : {-1, -360, INT32_MIN}) {
        EXPECT_EQ(pixtest::errorOf([&] { s.setRotationAngle(bad); }), "Rotation Angle must be between 0 and 359 degrees");
        EXPECT_EQ(s.rotationAngle(), 30);
    }
}

TEST(ChartSeries, BarWidthPercentTakesOneToHundred) {
    TBarSeries s;
    EXPECT_EQ(s.barWidthPercent(), 70);
    for (int good : {1, 55, 100}) {
        s.setBarWidthPercent(good);
        EXPECT_EQ(s.barWidthPercent(), good);
    }
    // The loop above ended with 100, so that is the width a refused value must leave in place.
    for (int bad : {0, 101, -5}) {
        EXPECT_EQ(pixtest::errorOf([&] { s.setBarWidthPercent(bad); }), "Bar Width Percent must be between 1 and 100");
        EXPECT_EQ(s.barWidthPercent(), 100);
    }
}

TEST(ChartSeries, CircledAndSideMarginsReachTheOtherSeriesOfTheirKind) {
    TChart chart;
    auto pie1 = std::make_shared<TPieSeries>(), pie2 = std::make_shared<TPieSeries>();
    auto bar1 = std::make_shared<TBarSeries>(), bar2 = std::make_shared<TBarSeries>();
    // The kinds alternate in the chart, so a setting has to skip a series of the other kind to
    // reach its partner. The list type is spelled out because the elements are pointers to
    // different classes.
    for (std::shared_ptr<TChartSeries> s : std::initializer_list<std::shared_ptr<TChartSeries>>{pie1, bar1, pie2, bar2})
        chart.addSeries(s);
    TPieSeries lone;  // in no chart: only itself
    lone.setCircled(true);
    EXPECT_TRUE(lone.circled());

    // Setting the later pie changes the earlier one, and the reverse follows below, so order in
    // the chart does not matter.
    pie2->setCircled(true);
    EXPECT_TRUE(pie1->circled());
    EXPECT_TRUE(pie2->circled());
    pie1->setCircled(false);
    EXPECT_FALSE(pie2->circled());

    EXPECT_TRUE(bar1->sideMargins());
    bar2->setSideMargins(false);
    EXPECT_FALSE(bar1->sideMargins());
    EXPECT_FALSE(bar2->sideMargins());
}

TEST(ChartSeries, SeriesOutlivingTheirChartAreDetached) {
    auto pie = std::make_shared<TPieSeries>();
    auto other = std::make_shared<TPieSeries>();
    {
        // The chart dies at the closing brace while the shared pointers outside keep both series
        // alive. Unless the parent pointer is cleared then, later calls would follow a dangling
        // pointer.
        TChart chart;
        chart.addSeries(pie);
        chart.addSeries(other);
        EXPECT_EQ(pie->parentChart(), &chart);
        // A series can be added to a chart only once; the second attempt throws.
        EXPECT_THROW(chart.addSeries(pie), std::logic_error);
    }
    EXPECT_EQ(pie->parentChart(), nullptr);
    pie->setCircled(true);  // reaches no chart
    EXPECT_FALSE(other->circled());
    pie->add(1, "x", kAutoColor);
    // Without a chart an automatic colour still resolves to a real one.
    EXPECT_NE(pie->pointColor(0), kAutoColor);
}
