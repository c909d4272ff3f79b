// The Chart object's rules on their own: splitting its semicolon lists,
// reading its numbers, its arithmetic's errors, and lines to far points.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "charts/ChartMath.h"
#include "charts/FloatText.h"
#include "charts/PlotLine.h"
#include "charts/SemicolonList.h"
#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TCanvas.h"
#include "platform/ole/Error.h"

namespace {

using Items = std::vector<std::string>;

// Turns an expected error into its text so it can be compared in one expression. A call that
// succeeds gives "(no error)", which matches no expected message, and an exception of another type
// passes through and fails the test.
template <class F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const ole::Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ChartSemicolonList, Items) {
    using namespace std::string_literals;
    // The text is a std::string because the last row holds a NUL: without the s suffix the literal
    // would end at "a" before the splitter saw the rest. Literals are broken after some hex
    // escapes because an escape takes in every hex digit that follows it.
    struct Case {
        std::string text;
        Items items;
    } cases[] = {
        {"", {}},
        {"   \t\r\n", {}},
        {"a b;c", {"a", "b", "c"}},
        {"Jan 1;Feb 2", {"Jan", "1", "Feb", "2"}},
        {"\"Jan 1\";\"Feb 2\"", {"Jan 1", "Feb 2"}},
        {";;", {"", "", ""}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a", ""}},        // a semicolon that ends the text adds an empty item...
        {"a; ", {"a"}},           // ...one followed by blanks does not
        {"  a  ;  b  ", {"a", "b"}},
        {"\"a\"\"b\";c", {"a\"b", "c"}},
        {"\"a;b\"c", {"a;b", "c"}},  // an item after the closing quote starts afresh
        {"\"\";x", {"", "x"}},
        {"\"open to the end", {"open to the end"}},
        {"\"ends in a doubled \"\"", {"ends in a doubled \""}},
        {"1\x01" "2\x1f" "3", {"1", "2", "3"}},  // control characters separate
        {"\xc5\xbc\xc3\xb3\xc5\x82w;\xe2\x82\xac", {"\xc5\xbc\xc3\xb3\xc5\x82w", "\xe2\x82\xac"}},  // bytes from 128 belong to items
        {"a\0b;c"s, {"a"}},       // the text ends at a NUL
    };
    for (const Case& t : cases) EXPECT_EQ(charts::splitSemicolonList(t.text), t.items) << t.text;
}

TEST(ChartFloatText, NumbersAndRefusals) {
    struct Good {
        const char* text;
        long double value;
    } good[] = {
        {"0", 0}, {"42", 42}, {"-2.5", -2.5}, {"+3", 3}, {" 7 ", 7}, {".5", 0.5}, {"5.", 5},
        {"1e3", 1000}, {"1E-2", 0.01L}, {"-1.5e+2", -150}, {"1e-99999", 0}, {"1e4000", 1e4000L},
    };
    // Compared for exact equality in long double. The 1e4000 row is beyond the range of double, so
    // reading through a double on the way would fail it.
    for (const Good& t : good) EXPECT_EQ(charts::readFloat(t.text), t.value) << t.text;
    // Too small and too large differ: 1e-99999 above becomes 0, but 1e99999 is refused. Blanks
    // around a number are accepted, yet a tab after it is not. The message quotes the text as
    // given, blanks included.
    for (const char* bad : {"", " ", "x", "1,5", "1.2.3", ".", "-", "e5", "1e", "1e+", "0x10", "$10", "inf", "nan",
                            "1 2", "1e99999", "\"1\"", "1\t"})
        EXPECT_EQ(failure([&] { charts::readFloat(bad); }), "'" + std::string(bad) + "' is not a valid floating point value")
            << bad;
}

TEST(ChartMath, ErrorsOfTheArithmetic) {
    const long double inf = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(charts::divide(280, 2), 140);
    EXPECT_EQ(failure([] { charts::divide(280, 0); }), "Floating point division by zero");
    EXPECT_EQ(failure([] { charts::divide(-1, 0); }), "Floating point division by zero");
    // Zero over zero has no direction and counts as an invalid operation, while a nonzero value
    // over zero counts as a division by zero.
    EXPECT_EQ(failure([] { charts::divide(0, 0); }), "Invalid floating point operation");
    EXPECT_EQ(charts::divide(5, inf), 0);
    EXPECT_EQ(failure([&] { charts::subtract(inf, inf); }), "Invalid floating point operation");
    EXPECT_EQ(charts::subtract(inf, -inf), inf);
    // An operand that is already NaN passes through quietly; an error is raised where the
    // subtraction itself creates the NaN, as in inf − inf.
    EXPECT_TRUE(std::isnan(charts::subtract(NAN, 1)));

    EXPECT_EQ(charts::toSingle(FLT_MAX), FLT_MAX);
    EXPECT_EQ(charts::toSingle(1.0L / 3), 1.0f / 3);
    // FLT_MAX is about 3.4e38, so 1e39 does not fit and is an error in either direction. At the
    // small end 1e-50 quietly becomes 0.
    EXPECT_EQ(failure([] { charts::toSingle(1e39L); }), "Floating point overflow");
    EXPECT_EQ(failure([] { charts::toSingle(-1e39L); }), "Floating point overflow");
    EXPECT_EQ(charts::toSingle(1e-50L), 0.0f);

    struct Round {
        long double value;
        std::int64_t pixel;
    } rounds[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-3.5L, -4}, {2.4999L, 2}, {189.5L, 190}, {1e18L, 1000000000000000000}};
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and 189.5 gives 190. Adding
    // 0.5 and cutting would turn 2.5 into 3.
    for (const Round& r : rounds) EXPECT_EQ(charts::roundToPixel(r.value), r.pixel) << double(r.value);
    // A signed 64-bit integer ends near 9.22e18, so 1e18 above still converts and 1e19 is refused,
    // as are infinities and NaN.
    for (long double v : {inf, -inf, (long double)NAN, 1e19L, -1e19L})
        EXPECT_EQ(failure([&] { charts::roundToPixel(v); }), "Invalid floating point operation") << double(v);
}

TEST(ChartPlotLine, FarEndsAreCutNotWrapped) {
    gdi::TBitmap bitmap;
    bitmap.setSize(100, 100);
    gdi::TCanvas& canvas = bitmap.canvas();
    canvas.brush().setColor(0xFFFFFF);
    canvas.fillRect({0, 0, 100, 100});
    // The background is filled white, so a pixel of value 0 can come only from the pen.
    auto painted = [&](int x, int y) { return bitmap.pixel(x, y) == 0; };

    // To the right along row 50, 2^40 pixels long: every column from 10.
    charts::plotLine(canvas, {10, 50}, {10 + (std::int64_t(1) << 40), 50});
    // The low 32 bits of 10 + 2^40 are 10, so an end point cut to 32 bits would fall on the start
    // and leave the row empty.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(painted(x, 50), x >= 10) << x;
    EXPECT_EQ(canvas.penPos(), (gdi::Point{1 << 30, 50})) << "held at the edge of the reach";

    // Both ends far away on the diagonal through the picture.
    const std::int64_t far = std::int64_t(5) << 40;
    charts::plotLine(canvas, {-far, -far}, {far, far});
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(painted(i, i)) << i;

    // A dot far away paints nothing; a line that never comes near paints nothing.
    canvas.pen().setWidth(9);
    // The earlier lines are still in the picture, so the test compares counts before and after
    // instead of expecting zero.
    const int before = [&] {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) n += painted(x, y);
        return n;
    }();
    // Equal ends with a pen 9 wide make a dot. With a wrapped x it would sit at (0, 3) and raise
    // the count, and the vertical line after it would run down column 0.
    charts::plotLine(canvas, {far, 3}, {far, 3});
    charts::plotLine(canvas, {-far, -far}, {-far, far});
    int after = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) after += painted(x, y);
    EXPECT_EQ(after, before);
    // Each coordinate is held to the reach on its own: x stops at −2^30 and 7 stays 7.
    EXPECT_EQ(charts::onSurface({-far, 7}), (gdi::Point{-(1 << 30), 7}));
}
