// PieSerie and BarSerie objects through IDispatch: their members on the
// series of a chart, their limits and messages, what they draw, and what
// they do once their ChartX is gone or when a client made them itself.
#include <gtest/gtest.h>

#include <functional>

#include "ChartXClient.h"

using namespace chartxtest;

namespace {

// The message and source of a failing call.
std::pair<std::string, std::string> failureOf(const std::function<void()>& call) {
    // Only a CallError is turned into a result; an exception of another type passes through and
    // fails the test itself.
    try {
        call();
    } catch (const pixtest::CallError& e) {
        return {e.what(), e.source};
    }
    // A call that succeeds gives this text, so a test expecting a message fails in its comparison
    // instead of passing unnoticed.
    return {"(no error)", ""};
}

}  // namespace

// AddPie returns the zero-based index of the new slice, here 0, 1 and 2, and Delete returns the
// number of slices left.
TEST(PieSerieMembers, SlicesAreAddedCountedDeletedAndCleared) {
    ChartX c(10, 10);
    Object pie = c.addPies();
    EXPECT_EQ(pie.call("AddPie", {V(10.0), V("a"), V(kAuto)}).changedTo(VT_I4).get()->lVal, 0);
    EXPECT_EQ(pie.call("AddPie", {V(20.0), V("b"), V(kRed)}).changedTo(VT_I4).get()->lVal, 1);
    EXPECT_EQ(pie.call("AddPie", {V(30.0), V("c"), V(kAuto)}).changedTo(VT_I4).get()->lVal, 2);
    EXPECT_EQ(pie.getInt("Count"), 3);
    EXPECT_EQ(pie.call("Delete", {V(1)}).changedTo(VT_I4).get()->lVal, 2);
    // Two slices remain, so 0 and 1 are valid and 2 is the first index past the end. The count
    // read afterwards shows that the refused calls removed nothing.
    for (int bad : {-1, 2, 99}) {
        auto [message, source] = failureOf([&] { pie.call("Delete", {V(bad)}); });
        EXPECT_EQ(message, "List index out of bounds (" + std::to_string(bad) + ")");
        EXPECT_EQ(source, "Pixmora.PieSerie");
    }
    EXPECT_EQ(pie.getInt("Count"), 2);
    pie.call("Clear");
    EXPECT_EQ(pie.getInt("Count"), 0);
    // After Clear the indexes start again at 0.
    EXPECT_EQ(pie.call("AddPie", {V(1.0), V(""), V(kAuto)}).changedTo(VT_I4).get()->lVal, 0);
}

// The defaults are read before anything is set, then each property is changed and read back on the
// same series.
TEST(PieSerieMembers, PropertiesAndTheirLimits) {
    ChartX c(10, 10);
    Object pie = c.addPies();
    EXPECT_EQ(pie.getInt("ExplodeBiggest"), 0);
    EXPECT_EQ(pie.getInt("RotationAngle"), 0);
    EXPECT_EQ(pie.get("Circled").get()->boolVal, VARIANT_FALSE);
    EXPECT_EQ(pie.get("MarksVisible").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(pie.getInt("MarksStyle"), 2);
    EXPECT_EQ(ole::toUtf8(pie.get("Title").get()->bstrVal), "");

    pie.put("ExplodeBiggest", {V(25)});
    EXPECT_EQ(pie.getInt("ExplodeBiggest"), 25);
    // Angles from 360 up wrap round, so 360 gives 0 and 450 gives 450 - 360 = 90. 359 comes last
    // on purpose: it is the value the refused -1 below must leave in place.
    for (auto [set, read] : {std::pair{360, 0}, {450, 90}, {359, 359}}) {
        pie.put("RotationAngle", {V(set)});
        EXPECT_EQ(pie.getInt("RotationAngle"), read) << set;
    }
    // A negative angle is not wrapped but refused, and the message carries the series' own class
    // as its source.
    auto [message, source] = failureOf([&] { pie.put("RotationAngle", {V(-1)}); });
    EXPECT_EQ(message, "Rotation Angle must be between 0 and 359 degrees");
    EXPECT_EQ(source, "Pixmora.PieSerie");
    EXPECT_EQ(pie.getInt("RotationAngle"), 359);
    pie.put("MarksVisible", {V(0)});
    EXPECT_EQ(pie.get("MarksVisible").get()->boolVal, VARIANT_FALSE);
    pie.put("Title", {V("Fruit")});
    EXPECT_EQ(ole::toUtf8(pie.get("Title").get()->bstrVal), "Fruit");
    pie.put("MarksStyle", {V(8)});
    EXPECT_EQ(pie.getInt("MarksStyle"), 8);
    pie.put("MarksStyle", {V(-3)});  // kept as its low eight bits, read back the same
    // The low eight bits of -3 are 253, and they are read back as a signed number, giving -3
    // again. LegendTextStyle on the chart reads them unsigned instead, so there -1 comes back as
    // 255.
    EXPECT_EQ(pie.getInt("MarksStyle"), -3);
}

// Circled behaves as a setting shared by the pies of one chart: it is set through b and read
// through a, then the other way round. The second chart shows that the sharing stops at the chart.
TEST(PieSerieMembers, CircledIsSetOnEveryPieOfTheChart) {
    ChartX c(10, 10), other(10, 10);
    Object a = c.addPies(), b = c.addPies(), elsewhere = other.addPies();
    // This object is not read again; it puts a series of another kind into the chart, which
    // setting Circled has to cope with.
    Object bars = c.addBars();
    b.put("Circled", {V(true)});
    EXPECT_EQ(a.get("Circled").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(b.get("Circled").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(elsewhere.get("Circled").get()->boolVal, VARIANT_FALSE);
    a.put("Circled", {V(false)});
    EXPECT_EQ(b.get("Circled").get()->boolVal, VARIANT_FALSE);
}

// The bar series follows the pie series in its indexes and messages, but a negative value is also
// added here and must be accepted like any other.
TEST(BarSerieMembers, BarsAreAddedCountedDeletedAndCleared) {
    ChartX c(10, 10);
    Object bars = c.addBars();
    EXPECT_EQ(bars.call("AddBar", {V(1.5), V("a"), V(kAuto)}).changedTo(VT_I4).get()->lVal, 0);
    EXPECT_EQ(bars.call("AddBar", {V(-2.0), V("b"), V(kGreen)}).changedTo(VT_I4).get()->lVal, 1);
    EXPECT_EQ(bars.getInt("Count"), 2);
    // Delete returns nothing here, unlike the pie's Delete, so the remaining count has to be read
    // separately.
    EXPECT_EQ(bars.call("Delete", {V(0)}).get()->vt, VT_EMPTY);
    EXPECT_EQ(bars.getInt("Count"), 1);
    // Index 1 was valid until the delete above; with one bar left it is the first index out of
    // range.
    auto [message, source] = failureOf([&] { bars.call("Delete", {V(1)}); });
    EXPECT_EQ(message, "List index out of bounds (1)");
    EXPECT_EQ(source, "Pixmora.BarSerie");
    bars.call("Clear");
    EXPECT_EQ(bars.getInt("Count"), 0);
}

// Two series share the chart, so the test can tell a setting kept by each series, such as Color,
// from one that holds for all bars of the chart, such as BarSideMargins.
TEST(BarSerieMembers, PropertiesAndTheirLimits) {
    ChartX c(10, 10);
    Object bars = c.addBars(), more = c.addBars();
    EXPECT_EQ(bars.getInt("BarStyle"), 0);
    EXPECT_EQ(bars.getInt("BarWidthPercent"), 70);
    EXPECT_EQ(bars.get("BarSideMargins").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(bars.get("MarksVisible").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(bars.getInt("MarksStyle"), 2);
    // Each series of the chart has a colour of its own.
    const std::int32_t first = bars.getInt("Color"), second = more.getInt("Color");
    EXPECT_GE(first, 0);
    EXPECT_NE(first, kAuto);
    EXPECT_NE(first, second);

    bars.put("BarStyle", {V(6)});
    EXPECT_EQ(bars.getInt("BarStyle"), 6);
    // BarStyle has no limits that raise an error; even -100 is kept and read back as it is.
    bars.put("BarStyle", {V(-100)});
    EXPECT_EQ(bars.getInt("BarStyle"), -100);
    // Both ends of the range are allowed. 100 is set last, so the loop below can check that a
    // refused 0 or 101 leaves it unchanged.
    for (int good : {1, 100}) {
        bars.put("BarWidthPercent", {V(good)});
        EXPECT_EQ(bars.getInt("BarWidthPercent"), good);
    }
    for (int bad : {0, 101}) {
        auto [message, source] = failureOf([&] { bars.put("BarWidthPercent", {V(bad)}); });
        EXPECT_EQ(message, "Bar Width Percent must be between 1 and 100");
        EXPECT_EQ(source, "Pixmora.BarSerie");
        EXPECT_EQ(bars.getInt("BarWidthPercent"), 100);
    }
    // Set through one series and read through the other, the margin setting proves to be common to
    // both.
    more.put("BarSideMargins", {V(false)});
    EXPECT_EQ(bars.get("BarSideMargins").get()->boolVal, VARIANT_FALSE);
    // -1 leaves the series colour as it was.
    bars.put("Color", {V(-1)});
    EXPECT_EQ(bars.getInt("Color"), first);
    bars.put("Color", {V(0x123456)});
    EXPECT_EQ(bars.getInt("Color"), 0x123456);
    bars.put("Title", {V("2024")});
    EXPECT_EQ(ole::toUtf8(bars.get("Title").get()->bstrVal), "2024");
}

// Legend and marks are off so that they add no blue or green. Both bars have the value 10 and so
// the same height, which makes the two pixel counts nearly equal; a tenth is allowed for
// differences at the edges.
TEST(BarSerieMembers, BarsTakeTheSeriesColourUnlessGivenTheirOwn) {
    ChartX c(300, 200);
    c.chart.put("LegendVisible", {V(false)});
    c.chart.put("View3d", {V(false)});
    Object bars = c.addBars();
    bars.put("MarksVisible", {V(false)});
    bars.put("Color", {V(kBlue)});
    bars.call("AddBar", {V(10.0), V("auto"), V(kAuto)});
    bars.call("AddBar", {V(10.0), V("own"), V(kGreen)});
    gdi::TBitmap p = c.draw();
    const int blue = count(p, kBlue), green = count(p, kGreen);
    EXPECT_GT(blue, 500);
    EXPECT_NEAR(double(blue) / green, 1.0, 0.1);
    // The bars were added before this change. The kAuto bar must still turn red, so its colour is
    // looked up when the chart is drawn and not fixed by AddBar. Nothing else moves, so the counts
    // must match exactly.
    bars.put("Color", {V(kRed)});
    p = c.draw();
    EXPECT_EQ(count(p, kBlue), 0);
    EXPECT_EQ(count(p, kRed), blue);
    EXPECT_EQ(count(p, kGreen), green);
}

TEST(ChartXSeries, SlicesAreDrawnInProportionAndStayWhenTheirObjectIsReleased) {
    ChartX c(300, 300);
    c.chart.put("LegendVisible", {V(false)});
    c.chart.put("View3d", {V(false)});
    {
        // The series object is released at the end of this block, before Draw. The slices must
        // still appear, since they belong to the chart and not to the object the client held.
        Object pie = c.addPies();
        pie.put("MarksVisible", {V(false)});
        pie.call("AddPie", {V(30.0), V("a"), V(kRed)});
        pie.call("AddPie", {V(10.0), V("b"), V(kBlue)});
    }
    const gdi::TBitmap p = c.draw();
    // 30 and 10 make three quarters and one quarter of the disc, so red should cover three times
    // as many pixels as blue. The 0.15 allows for pixels along the borders of the slices.
    EXPECT_NEAR(double(count(p, kRed)) / count(p, kBlue), 3.0, 0.15);
}

TEST(ChartXSeries, SeriesObjectsFailOnceTheirChartXIsGone) {
    // Both objects are declared outside the block so that they outlive the chart, which is
    // released where the block ends.
    std::unique_ptr<Object> pie, bars;
    {
        Object chart("Pixmora.ChartX");
        pie = std::make_unique<Object>(dispatchOf(chart.call("AddPieSerie")));
        bars = std::make_unique<Object>(dispatchOf(chart.call("AddBarSerie")));
        pie->call("AddPie", {V(1.0), V("a"), V(kAuto)});
        // Reading the count while the chart is alive shows that the object worked, so the failures
        // below come from the chart's release.
        EXPECT_EQ(pie->getInt("Count"), 1);
    }
    auto [message, source] = failureOf([&] { pie->getInt("Count"); });
    EXPECT_EQ(message, "The ChartX of this PieSerie has been released");
    EXPECT_EQ(source, "Pixmora.PieSerie");
    EXPECT_EQ(failureOf([&] { pie->call("AddPie", {V(1.0), V("b"), V(kAuto)}); }).first, message);
    EXPECT_EQ(failureOf([&] { bars->put("Color", {V(0)}); }).first, "The ChartX of this BarSerie has been released");
}

// A series object created directly by its class name has no chart behind it, so each member listed
// must fail with a message that names the ChartX method to use. The text differs from the one
// given once a chart has been released.
TEST(ChartXSeries, SeriesObjectsMadeByAClientFailEveryMember) {
    using Call = std::function<void(Object&)>;
    // The name only labels a failed check; a trailing equals sign marks the entry that sets a
    // property rather than reads it.
    struct Member {
        const char* name;
        Call call;
    };
    // The values passed are ones a real series accepts, such as a rotation of 1, so the error can
    // come only from the lack of a series.
    const Member pieMembers[] = {
        {"AddPie", [](Object& o) { o.call("AddPie", {V(1.0), V("a"), V(kAuto)}); }},
        {"Count", [](Object& o) { o.get("Count"); }},
        {"Delete", [](Object& o) { o.call("Delete", {V(0)}); }},
        {"ExplodeBiggest", [](Object& o) { o.get("ExplodeBiggest"); }},
        {"ExplodeBiggest=", [](Object& o) { o.put("ExplodeBiggest", {V(1)}); }},
        {"RotationAngle", [](Object& o) { o.get("RotationAngle"); }},
        {"RotationAngle=", [](Object& o) { o.put("RotationAngle", {V(1)}); }},
        {"Clear", [](Object& o) { o.call("Clear"); }},
        {"Circled", [](Object& o) { o.get("Circled"); }},
        {"Circled=", [](Object& o) { o.put("Circled", {V(true)}); }},
        {"MarksVisible", [](Object& o) { o.get("MarksVisible"); }},
        {"MarksVisible=", [](Object& o) { o.put("MarksVisible", {V(true)}); }},
        {"Title", [](Object& o) { o.get("Title"); }},
        {"Title=", [](Object& o) { o.put("Title", {V("t")}); }},
        {"MarksStyle", [](Object& o) { o.get("MarksStyle"); }},
        {"MarksStyle=", [](Object& o) { o.put("MarksStyle", {V(1)}); }},
    };
    // One object serves the whole table, so a failed call must not change how the next one fails.
    Object pie("Pixmora.PieSerie");
    for (const Member& m : pieMembers) {
        auto [message, source] = failureOf([&] { m.call(pie); });
        EXPECT_EQ(message, "PieSerie has no series: get one from ChartX.AddPieSerie") << m.name;
        EXPECT_EQ(source, "Pixmora.PieSerie") << m.name;
    }
    // Setting Color to -1 changes nothing on a real series, yet without a series it has to fail
    // like the others. BarWidthPercent gets 50, within its limits, so its range message cannot
    // appear instead.
    const Member barMembers[] = {
        {"AddBar", [](Object& o) { o.call("AddBar", {V(1.0), V("a"), V(kAuto)}); }},
        {"Count", [](Object& o) { o.get("Count"); }},
        {"Delete", [](Object& o) { o.call("Delete", {V(0)}); }},
        {"Clear", [](Object& o) { o.call("Clear"); }},
        {"MarksVisible", [](Object& o) { o.get("MarksVisible"); }},
        {"MarksVisible=", [](Object& o) { o.put("MarksVisible", {V(false)}); }},
        {"BarStyle", [](Object& o) { o.get("BarStyle"); }},
        {"BarStyle=", [](Object& o) { o.put("BarStyle", {V(1)}); }},
        {"Title", [](Object& o) { o.get("Title"); }},
        {"Title=", [](Object& o) { o.put("Title", {V("t")}); }},
        {"Color", [](Object& o) { o.get("Color"); }},
        {"Color=", [](Object& o) { o.put("Color", {V(-1)}); }},
        {"MarksStyle", [](Object& o) { o.get("MarksStyle"); }},
        {"MarksStyle=", [](Object& o) { o.put("MarksStyle", {V(0)}); }},
        {"BarSideMargins", [](Object& o) { o.get("BarSideMargins"); }},
        {"BarSideMargins=", [](Object& o) { o.put("BarSideMargins", {V(true)}); }},
        {"BarWidthPercent", [](Object& o) { o.get("BarWidthPercent"); }},
        {"BarWidthPercent=", [](Object& o) { o.put("BarWidthPercent", {V(50)}); }},
    };
    Object bars("Pixmora.BarSerie");
    for (const Member& m : barMembers) {
        auto [message, source] = failureOf([&] { m.call(bars); });
        EXPECT_EQ(message, "BarSerie has no series: get one from ChartX.AddBarSerie") << m.name;
        EXPECT_EQ(source, "Pixmora.BarSerie") << m.name;
    }
}
