// What ChartX sets on its chart component, seen on the component itself:
// the settings made at creation and the ones behind each property.
#include <gtest/gtest.h>

#include "Pixmora.h"
#include "charts/TChartX.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ClassTable.h"
#include "platform/ole/ComPtr.h"
#include "server/ClassObject.h"
#include "server/Objects.h"

namespace {

// The objects are built into this program: the ChartX makes its Image through
// the runtime, which finds the class here.
const ole::ClassOffer builtIn(&server::getClassObject);

// The order of the fields matters, as they are initialised in the order they are declared: the
// object is created first, then x refers into it and chart refers into x. The ComPtr holds the
// reference that keeps both of these valid for as long as the Made exists.
struct Made {
    ole::ComPtr<IChartX> object = server::createChartX().as<IChartX>();
    // The cast is unchecked and relies on createChartX making a TChartX; it opens the way to the
    // component, which the IChartX interface is not used for here.
    TChartX& x = *static_cast<TChartX*>(object.get());
    chartkit::TChart& chart = x.chart();
};

}  // namespace

TEST(ChartXWiring, CreationSettingsOnTheComponent) {
    Made m;
    EXPECT_EQ(m.chart.bevelOuter(), chartkit::BevelStyle::None);
    EXPECT_EQ(m.chart.color(), 0xFFFFFF);
    // The title starts hidden because a new chart has no title text.
    EXPECT_FALSE(m.chart.title().visible());
    const chartkit::ChartMargins& margins = m.chart.margins();
    EXPECT_EQ(margins.bottom, 0);
    EXPECT_EQ(margins.top, 1);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(margins.right, 1);
    EXPECT_TRUE(m.chart.legend().visible());
    EXPECT_TRUE(m.chart.view3D());
    // A script reads this same setting as LegendTextStyle 1.
    EXPECT_EQ(m.chart.legend().textStyle(), chartkit::ltsLeftValue);
    EXPECT_TRUE(m.chart.seriesList().empty());
}

TEST(ChartXWiring, TitleShowsOnlyWithText) {
    Made m;
    m.x.setTitle("Sales");
    EXPECT_TRUE(m.chart.title().visible());
    EXPECT_EQ(m.chart.title().lines(), std::vector<std::string>{"Sales"});
    // Clearing the text must leave no lines at all, not a single empty one, and hide the title
    // again.
    m.x.setTitle("");
    EXPECT_FALSE(m.chart.title().visible());
    EXPECT_TRUE(m.chart.title().lines().empty());
}

TEST(ChartXWiring, GridIsSetOnAllFourAxesAndReadFromTheLeft) {
    Made m;
    m.x.setGridVisible(false);
    for (chartkit::TChartAxis* a : {&m.chart.leftAxis(), &m.chart.bottomAxis(), &m.chart.rightAxis(), &m.chart.topAxis()})
        EXPECT_FALSE(a->gridVisible());
    // Only the bottom grid is on here and the property still reads false; with only the left one
    // on it reads true. The getter therefore looks at the left axis alone, although the setter
    // changes all four.
    m.chart.bottomAxis().setGridVisible(true);
    EXPECT_FALSE(m.x.getGridVisible());
    m.chart.leftAxis().setGridVisible(true);
    m.chart.bottomAxis().setGridVisible(false);
    EXPECT_TRUE(m.x.getGridVisible());
}

TEST(ChartXWiring, LeftTitleTurnsTheTitleHorizontal) {
    Made m;
    EXPECT_EQ(m.chart.leftAxis().titleAngle(), 90);
    m.x.setLeftTitle("kg");
    EXPECT_EQ(m.chart.leftAxis().titleAngle(), 0);
    EXPECT_EQ(m.chart.leftAxis().titleCaption(), "kg");
    // The angle is turned back to 90 so that the next call shows that an empty caption also sets
    // it to 0.
    m.chart.leftAxis().setTitleAngle(90);
    m.x.setLeftTitle("");
    EXPECT_EQ(m.chart.leftAxis().titleAngle(), 0);
    m.x.setBottomTitle("Month");
    EXPECT_EQ(m.chart.bottomAxis().titleCaption(), "Month");
    EXPECT_EQ(m.chart.bottomAxis().titleAngle(), 0);
}

TEST(ChartXWiring, ColoursAndStylesGoToTheComponentUnchanged) {
    Made m;
    m.x.setBackColor(0x102030);
    m.x.setWallColor(-2147483643);
    m.x.setColor(0x405060);
    EXPECT_EQ(m.chart.backWall().color, 0x102030);
    EXPECT_EQ(m.chart.leftWall().color, -2147483643);
    EXPECT_EQ(m.chart.color(), 0x405060);
    // Only the low eight bits are kept: 0x1203 becomes 0x03.
    m.x.setLegendTextStyle(0x1203);
    EXPECT_EQ(m.chart.legend().textStyle(), 3);
    // The component keeps the left and right margins it got at creation, 0 and 1, whatever is
    // passed here.
    m.x.setMargins(10, 20, 30, 40);
    EXPECT_EQ(m.chart.margins().left, 0);
    EXPECT_EQ(m.chart.margins().right, 1);
}

TEST(ChartXWiring, SeriesAreAddedToTheChartAndShownInTheLegend) {
    Made m;
    ole::ComPtr<IPieSerie> pie = m.x.addPieSerie();
    ole::ComPtr<IBarSerie> bars = m.x.addBarSerie();
    ASSERT_EQ(m.chart.seriesList().size(), 2u);
    const auto& first = *m.chart.seriesList()[0];
    EXPECT_EQ(first.kind(), chartkit::TChartSeries::Kind::Pie);
    EXPECT_EQ(m.chart.seriesList()[1]->kind(), chartkit::TChartSeries::Kind::Bar);
    EXPECT_TRUE(first.showInLegend());
    EXPECT_EQ(first.parentChart(), &m.chart);
    // The index starts at -1 so that reading 0 afterwards proves the call wrote it; the colour
    // below starts at -1 for the same reason.
    std::int32_t index = -1;
    ole::Bstr label(u"slice");
    ASSERT_EQ(pie->AddPie(4.5, label.get(), 0x20000000, &index), S_OK);
    EXPECT_EQ(index, 0);
    // The slice was added through the interface and is read from the chart's own series, which
    // shows that both work on the same data.
    EXPECT_EQ(first.point(0).y, 4.5);
    EXPECT_EQ(first.point(0).label, "slice");
    // The bars' series colour is the one the chart gave them.
    std::int32_t color = -1;
    ASSERT_EQ(bars->get_Color(&color), S_OK);
    EXPECT_EQ(color, m.chart.seriesList()[1]->seriesColor());
}

TEST(ChartXWiring, ZoomFixesEveryAxis) {
    Made m;
    // Every axis gets a known range first, so that the result of the zoom can be worked out
    // exactly.
    for (chartkit::TChartAxis* a : {&m.chart.leftAxis(), &m.chart.bottomAxis(), &m.chart.rightAxis(), &m.chart.topAxis()})
        a->setMinMax(0, 100);
    // Zooming to 50 percent makes the range 100 / 50 = 2 times as wide about its centre: 0..100
    // has its centre at 50 and a new width of 200, which gives -50..150.
    m.x.zoom(50);
    for (chartkit::TChartAxis* a : {&m.chart.leftAxis(), &m.chart.bottomAxis(), &m.chart.rightAxis(), &m.chart.topAxis()}) {
        EXPECT_EQ(a->minimum(), -50);
        EXPECT_EQ(a->maximum(), 150);
    }
    // Zoom works from the current range, so 100 percent keeps -50..150 and does not bring back
    // 0..100.
    m.x.zoom(100);
    EXPECT_EQ(m.chart.leftAxis().minimum(), -50);
}
