// The ChartX object through IDispatch: its defaults, properties read back,
// the Image it draws into and how long that lives, Draw, Zoom and SetMargins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ChartXClient.h"

using namespace chartxtest;

// An untouched chart is read through IDispatch, so these are the values a script finds before it
// sets anything. LegendVisible is also checked for its variant type: a plain number in place of
// VT_BOOL would fail even if it counted as true.
TEST(ChartXMembers, ANewChartShowsLegendAnd3DOnWhite) {
    Object chart("Pixmora.ChartX");
    EXPECT_EQ(chart.get("LegendVisible").get()->vt, VT_BOOL);
    EXPECT_EQ(chart.get("LegendVisible").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(chart.get("View3d").get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(chart.get("GridVisible").get()->boolVal, VARIANT_TRUE);
    // 16777215 is 0xFFFFFF, the same value as kWhite.
    EXPECT_EQ(chart.getInt("Color"), 16777215);
    EXPECT_EQ(chart.getInt("LegendTextStyle"), 1);
    EXPECT_EQ(ole::toUtf8(chart.get("Title").get()->bstrVal), "");
    EXPECT_EQ(ole::toUtf8(chart.get("LeftTitle").get()->bstrVal), "");
    // The Image starts at 0 x 0, so a client has to size it before Draw has anything to paint on;
    // the ChartX helper does that in its constructor.
    Object image(dispatchOf(chart.get("Image")));
    EXPECT_EQ(image.getInt("Width"), 0);
    EXPECT_EQ(image.getInt("Height"), 0);
}

// One chart serves all the cases in order, so a later case for the same property also shows that
// the new value replaces the one before it.
TEST(ChartXMembers, PropertiesReadBackWhatTheChartHolds) {
    struct Case {
        const char* name;
        V set;
        V read;
    };
    // A number given for a boolean property comes back as a boolean, 7 as true. LegendTextStyle
    // keeps 257 - 256 = 1 and 300 - 256 = 44, and -1 becomes 255. Title is read back as lines that
    // each end in CR LF, with a lone LF turned into CR LF, while an empty title stays empty;
    // LeftTitle and BottomTitle come back exactly as given.
    const Case cases[] = {
        {"LegendVisible", V(false), V(false)},
        {"LegendVisible", V(7), V(true)},
        {"View3d", V(0), V(false)},
        {"GridVisible", V(false), V(false)},
        {"Color", V(0x123456), V(0x123456)},
        {"Color", V(-2147483643), V(-2147483643)},  // a system colour, kept as given
        {"BackColor", V(0x00C0FF), V(0x00C0FF)},
        {"WallColor", V(0x808000), V(0x808000)},
        {"LegendTextStyle", V(257), V(1)},  // the low eight bits
        {"LegendTextStyle", V(4), V(4)},
        {"LegendTextStyle", V(-1), V(255)},
        {"LegendTextStyle", V(300), V(44)},
        {"Title", V("Sales"), V("Sales\r\n")},
        {"Title", V("Sales\r\n2024"), V("Sales\r\n2024\r\n")},
        {"Title", V("x\ny"), V("x\r\ny\r\n")},
        {"Title", V(""), V("")},
        {"Title", V("Zażółć"), V("Zażółć\r\n")},
        {"LeftTitle", V("kg"), V("kg")},
        {"BottomTitle", V("Month"), V("Month")},
        {"BottomTitle", V(""), V("")},
    };
    Object chart("Pixmora.ChartX");
    for (const Case& c : cases) {
        chart.put(c.name, {c.set});
        const V got = chart.get(c.name);
        // The type is compared before the value, because the conversion to VT_I4 below would hide
        // a difference between a boolean and a number.
        EXPECT_EQ(got.get()->vt, c.read.get()->vt) << c.name;
        if (c.read.get()->vt == VT_BSTR)
            EXPECT_EQ(ole::toUtf8(got.get()->bstrVal), ole::toUtf8(c.read.get()->bstrVal)) << c.name;
        else
            EXPECT_EQ(got.changedTo(VT_I4).get()->lVal, c.read.changedTo(VT_I4).get()->lVal) << c.name;
    }
}

// The Image is first filled with red, a colour the chart is not asked to use, so a red pixel left
// after Draw would be one the chart did not cover.
TEST(ChartXMembers, DrawCoversExactlyTheImageAndLeavesItsCanvasSettings) {
    ChartX c(400, 300);
    c.image.put("BrushColor", {V(kRed)});
    c.image.call("FillRect", {V(0), V(0), V(400), V(300)});
    // Brush, pen width and font are set after the fill and before Draw, so that the checks further
    // down can tell whether Draw put back what it changed while painting.
    c.image.put("BrushColor", {V(kBlue)});
    c.image.put("PenWidth", {V(3)});
    c.image.put("FontName", {V("Courier")});
    c.chart.put("Color", {V(kYellow)});
    Object pie = c.addPies();
    pie.call("AddPie", {V(2.0), V("a"), V(kGreen)});
    pie.call("AddPie", {V(1.0), V("b"), V(kAuto)});
    const gdi::TBitmap p = c.draw();
    EXPECT_EQ(p.width(), 400);
    EXPECT_EQ(p.height(), 300);
    EXPECT_EQ(count(p, kRed), 0);
    // The four corners lie outside the pie and the legend, so they must show the chart's own
    // background colour.
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}}) EXPECT_EQ(p.pixel(x, y), kYellow);
    EXPECT_GT(count(p, kGreen), 1000);
    // What the client set on the Image's canvas is as it was.
    EXPECT_EQ(c.image.getInt("BrushColor"), kBlue);
    EXPECT_EQ(c.image.getInt("PenWidth"), 3);
    EXPECT_EQ(ole::toUtf8(c.image.get("FontName").get()->bstrVal), "Courier");

    // Drawn again at another size, the chart fills the new size.
    c.image.put("Width", {V(500)});
    // Widening from 400 to 500 adds a strip in the current brush colour, blue. That strip is the
    // marker for the second Draw: no blue may be left once the chart has filled the new width.
    EXPECT_EQ(c.image.getInt("Pixel", {V(499), V(299)}), kBlue);  // new area: the brush
    const gdi::TBitmap q = c.draw();
    EXPECT_EQ(q.pixel(499, 299), kYellow);
    EXPECT_EQ(count(q, kBlue), 0);
}

// A bar is added so that the chart has something to draw and only the size of the Image stands in
// the way. Draw must neither fail nor give the Image a size of its own.
TEST(ChartXMembers, DrawOnAnEmptyImageDrawsNothing) {
    ChartX c(0, 0);
    c.addBars().call("AddBar", {V(5.0), V("x"), V(kAuto)});
    EXPECT_NO_THROW(c.chart.call("Draw"));
    EXPECT_EQ(c.image.getInt("Width"), 0);
    c.image.put("Width", {V(10)});  // 10 x 0: still nothing to draw on
    EXPECT_NO_THROW(c.chart.call("Draw"));
}

TEST(ChartXMembers, TheImageIsOneObjectThatLivesAsLongAsAnyoneHoldsIt) {
    // COM promises the same IUnknown pointer for the same object whichever interface is asked, so
    // these pointers can be compared. The reference is dropped at once; the result is good only
    // for comparing while the caller still holds the object.
    auto identity = [](IDispatch* d) {
        IUnknown* u = nullptr;
        d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
        u->Release();
        return u;
    };
    // The chart sits in a unique_ptr so that it can be destroyed in the middle of the test while
    // the Image is still held.
    auto chart = std::make_unique<Object>("Pixmora.ChartX");
    {
        Object first(dispatchOf(chart->get("Image")));
        Object second(dispatchOf(chart->get("Image")));
        EXPECT_EQ(identity(first.get()), identity(second.get()));
        first.put("Width", {V(120)});
        first.put("Height", {V(80)});
    }
    // The client let go of every Image reference: the chart still draws into its Image.
    chart->put("Color", {V(kGreen)});
    chart->call("Draw");
    // This reference is taken before the chart is reset, and from then on it is what keeps the
    // Image alive.
    Object image(dispatchOf(chart->get("Image")));
    EXPECT_EQ(image.getInt("Pixel", {V(5), V(5)}), kGreen);
    // The chart goes; the Image stays usable.
    chart.reset();
    EXPECT_EQ(image.getInt("Width"), 120);
    EXPECT_EQ(image.getInt("Pixel", {V(5), V(5)}), kGreen);
    image.put("BrushColor", {V(kRed)});
    image.call("FillRect", {V(0), V(0), V(10), V(10)});
    EXPECT_EQ(image.getInt("Pixel", {V(5), V(5)}), kRed);
}

// The count covers the whole process, so the first check is an ASSERT: an object left over from
// elsewhere would make the later answers meaningless.
TEST(ChartXMembers, OnlyTheClientsObjectsKeepTheLibraryLoaded) {
    ASSERT_EQ(canUnloadNow(), S_OK);
    {
        ChartX c(50, 50);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    // The chart's own Image is not the client's: nothing is left.
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        // Declared outside the inner block, the series object outlives the chart and is released
        // only where the outer block ends.
        std::unique_ptr<Object> pie;
        {
            Object chart("Pixmora.ChartX");
            pie = std::make_unique<Object>(dispatchOf(chart.call("AddPieSerie")));
        }
        // A series object the client still holds counts.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(ChartXMembers, ZoomNarrowsOrWidensTheBarsView) {
    // Each call builds a new chart, so zooms do not add up. View3d, legend and marks are off to
    // leave the flat bars as the source of red pixels. With zoom false the percent is ignored and
    // gives the count to compare with.
    auto barPixels = [](double percent, bool zoom) {
        ChartX c(300, 200);
        c.chart.put("View3d", {V(false)});
        c.chart.put("LegendVisible", {V(false)});
        Object bars = c.addBars();
        bars.put("MarksVisible", {V(false)});
        for (double v : {40.0, 80.0, 60.0}) bars.call("AddBar", {V(v), V(""), V(kRed)});
        if (zoom) c.chart.call("Zoom", {V(percent)});
        return count(c.draw(), kRed);
    };
    const int plain = barPixels(100, false);
    EXPECT_EQ(barPixels(100, true), plain);
    // Zoom(50) doubles an axis range, as 0..100 becomes -50..150 in the wiring tests, so the bars
    // shrink in both directions. Two thirds of the plain count leaves ample room for rounding.
    EXPECT_LT(barPixels(50, true), plain * 2 / 3);  // zoomed out: smaller bars
    EXPECT_GT(barPixels(120, true), plain);          // zoomed in: bigger, cut at the edges
}

// The bar gives the chart data to zoom on. NaN and infinity give two different messages, and the
// NaN case also checks the source and the error code.
TEST(ChartXMembers, ZoomReportsArithmeticFaults) {
    Object chart("Pixmora.ChartX");
    Object bars(dispatchOf(chart.call("AddBarSerie")));
    bars.call("AddBar", {V(10.0), V(""), V(kAuto)});
    try {
        chart.call("Zoom", {V(std::numeric_limits<double>::quiet_NaN())});
        FAIL() << "a zoom by NaN passed";
    } catch (const pixtest::CallError& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
        EXPECT_EQ(e.source, "Pixmora.ChartX");
        EXPECT_EQ(e.scode, E_UNEXPECTED);
    }
    EXPECT_EQ(pixtest::failure([&] { chart.call("Zoom", {V(std::numeric_limits<double>::infinity())}); }),
              "Floating point overflow");
    // A finite percent is accepted even when it is negative and huge; this checks only that no
    // error is raised, not what the axes become.
    EXPECT_NO_THROW(chart.call("Zoom", {V(-1e6)}));
}

// The pictures are compared as whole BMP files, so a single changed pixel would fail. The second
// call adds negative and oversized margins, which must be accepted and ignored as well.
TEST(ChartXMembers, SetMarginsChangesNothing) {
    ChartX c(200, 150);
    c.chart.put("Title", {V("Margins")});
    c.addBars().call("AddBar", {V(3.0), V("a"), V(kAuto)});
    const gdi::TBitmap before = c.draw();
    c.chart.call("SetMargins", {V(40), V(40), V(30), V(30)});
    c.chart.call("SetMargins", {V(-1), V(1000), V(0), V(-50)});
    const gdi::TBitmap after = c.draw();
    EXPECT_EQ(gdi::writeBmp(before), gdi::writeBmp(after));
}

TEST(ChartXMembers, TitleGridAndLegendShowOnlyWhenOn) {
    // The title's navy, the grid's grey and the legend's white box.
    struct Case {
        const char* name;
        V off, on;
        std::int32_t color;
    };
    const Case cases[] = {
        {"Title", V(""), V("Sales"), 0x800000},
        {"GridVisible", V(false), V(true), 0x808080},
        {"LegendVisible", V(false), V(true), kWhite},
    };
    // All three parts start switched off and the bars are red, so the colour looked for can come
    // only from the part under test. It is switched on first and then off, which also shows that a
    // redraw removes what the earlier one painted.
    for (const Case& k : cases) {
        ChartX c(300, 200);
        c.chart.put("Title", {V("")});
        c.chart.put("GridVisible", {V(false)});
        c.chart.put("LegendVisible", {V(false)});
        // Both backgrounds are light greys because the default white would be counted as the
        // legend's box.
        c.chart.put("Color", {V(0xF0F0F0)});
        c.chart.put("BackColor", {V(0xE0E0E0)});
        Object bars = c.addBars();
        bars.put("MarksVisible", {V(false)});
        bars.call("AddBar", {V(5.0), V("a"), V(kRed)});
        bars.call("AddBar", {V(7.0), V("b"), V(kRed)});
        c.chart.put(k.name, {k.on});
        EXPECT_GT(count(c.draw(), k.color), 20) << k.name;
        c.chart.put(k.name, {k.off});
        EXPECT_EQ(count(c.draw(), k.color), 0) << k.name;
    }
}
