// The Chart object's properties, its Image and its errors, through IDispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ChartClient.h"
#include "Pixmora.h"
#include "platform/ole/ComPtr.h"

using charttest::Chart;
using charttest::dispatchOf;
using charttest::V;
using pixtest::CallError;
using pixtest::Object;

namespace {

// Asks for VT_R8 before touching dblVal: the value sits in a union, so reading dblVal from a
// variant of another type would give meaningless bits instead of an error.
double getDouble(Object& o, const char* name) { return o.get(name).changedTo(VT_R8).get()->dblVal; }

// COM promises the same pointer for every IID_IUnknown query on one object, while its other
// interface pointers may differ. Two objects are therefore compared through this result and not
// through their IDispatch pointers.
ole::ComPtr<IUnknown> identity(IDispatch* d) {
    ole::ComPtr<IUnknown> unknown;
    d->QueryInterface(IID_IUnknown, unknown.putVoid());
    return unknown;
}

// Asks the loaded library itself whether it could go. E_FAIL stands for a library that is not
// loaded or lacks the export, so neither case can pass for S_OK or S_FALSE in the tests.
HRESULT canUnloadNow() {
    // RTLD_NOLOAD finds the library only if it is already in the process. A plain load would bring
    // in a fresh copy with no objects and make the answer worthless. A successful call still adds
    // a reference, which the dlclose below gives back.
    void* lib = ::dlopen((std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    const HRESULT hr = fn ? fn() : E_FAIL;
    ::dlclose(lib);
    return hr;
}

}  // namespace

TEST(ChartMembers, NewChartAndStoredValues) {
    Object chart("Pixmora.Chart");
    for (const char* name : {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"})
        EXPECT_EQ(chart.getInt(name), 0) << name;
    EXPECT_EQ(chart.getInt("DotSize"), 5);
    for (const char* name : {"MinX", "MaxX", "MinY", "MaxY"}) EXPECT_EQ(getDouble(chart, name), 0.0) << name;

    // Stored as given: negative margins, no dot, a reversed range.
    chart.put("MarginLeft", {V(-7)});
    chart.put("MarginTop", {V(3)});
    // Both ends of the 32-bit range go in and must come back unchanged, which rules out clamping
    // and narrowing on the way through the variant.
    chart.put("MarginRight", {V(INT32_MIN)});
    chart.put("MarginBottom", {V(INT32_MAX)});
    chart.put("DotSize", {V(0)});
    chart.put("MinX", {V(10.5)});
    chart.put("MaxX", {V(-2.25)});
    chart.put("MinY", {V(1e300)});
    chart.put("MaxY", {V("0.125")});  // converted by the dispatch
    EXPECT_EQ(chart.getInt("MarginLeft"), -7);
    EXPECT_EQ(chart.getInt("MarginTop"), 3);
    EXPECT_EQ(chart.getInt("MarginRight"), INT32_MIN);
    EXPECT_EQ(chart.getInt("MarginBottom"), INT32_MAX);
    EXPECT_EQ(chart.getInt("DotSize"), 0);
    EXPECT_EQ(getDouble(chart, "MinX"), 10.5);
    EXPECT_EQ(getDouble(chart, "MaxX"), -2.25);
    EXPECT_EQ(getDouble(chart, "MinY"), 1e300);
    EXPECT_EQ(getDouble(chart, "MaxY"), 0.125);

    // SetMargins takes left, right, top, bottom; SetMinMax MinX, MaxX, MinY, MaxY.
    chart.call("SetMargins", {V(1), V(2), V(3), V(4)});
    // Four different values make a swapped pair visible: right must read 2 and top 3, although top
    // was the second one stored above.
    EXPECT_EQ(chart.getInt("MarginLeft"), 1);
    EXPECT_EQ(chart.getInt("MarginRight"), 2);
    EXPECT_EQ(chart.getInt("MarginTop"), 3);
    EXPECT_EQ(chart.getInt("MarginBottom"), 4);
    chart.call("SetMinMax", {V(-1.5), V(2.5), V(-3.5), V(4.5)});
    EXPECT_EQ(getDouble(chart, "MinX"), -1.5);
    EXPECT_EQ(getDouble(chart, "MaxX"), 2.5);
    EXPECT_EQ(getDouble(chart, "MinY"), -3.5);
    EXPECT_EQ(getDouble(chart, "MaxY"), 4.5);
}

TEST(ChartMembers, ImageIsOneNewImageForTheChartsLife) {
    Object chart("Pixmora.Chart");
    Object first(dispatchOf(chart.get("Image")));
    Object second(dispatchOf(chart.get("Image")));
    // Each get may hand out its own reference, so sameness is checked on the COM identity of the
    // two objects.
    EXPECT_EQ(identity(first.get()), identity(second.get()));
    EXPECT_EQ(first.getInt("Width"), 0);
    EXPECT_EQ(first.getInt("Height"), 0);
    EXPECT_EQ(ole::variantToString(*first.get("FontName")), "MS Sans Serif");

    // Charts do not share an Image.
    Object other("Pixmora.Chart");
    Object otherImage(dispatchOf(other.get("Image")));
    EXPECT_NE(identity(first.get()), identity(otherImage.get()));

    // The IImage interface itself, as early-bound clients ask for it.
    ole::ComPtr<IImage> early;
    EXPECT_EQ(first.get()->QueryInterface(IID_IImage, early.putVoid()), S_OK);
}

TEST(ChartMembers, ImageOutlivesTheChartAndKeepsTheLibraryLoaded) {
    // Held by pointer so that the chart can be released in the middle of the test while the Image
    // reference stays in scope.
    auto chart = std::make_unique<Object>("Pixmora.Chart");
    Object image(dispatchOf(chart->get("Image")));
    image.put("Width", {V(40)});
    image.put("Height", {V(30)});
    chart->call("SetMinMax", {V(0.0), V(1.0), V(0.0), V(1.0)});
    chart.reset();

    // Still a whole Image: drawn on, grown, read back.
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a client still holds the Image";
    image.put("PenColor", {V(charttest::kRed)});
    image.call("MoveTo", {V(0), V(5)});
    // The line runs from column 0 to the end point 40, which lies just outside a picture 40 wide,
    // so column 39 is the last one painted.
    image.call("LineTo", {V(40), V(5)});
    image.put("Width", {V(50)});
    // Growing from 40 to 50 columns must keep the old pixels: column 39 still shows the line.
    // Column 45 belongs to the added strip and must be white.
    EXPECT_EQ(image.getInt("Pixel", {V(39), V(5)}), charttest::kRed);
    EXPECT_EQ(image.getInt("Pixel", {V(45), V(5)}), charttest::kWhite);
}

TEST(ChartMembers, LibraryMayUnloadOnceChartAndImageAreGone) {
    {
        // The inner scope drops both references before the second question is asked. S_OK also
        // depends on earlier tests in the process having released their objects.
        Object chart("Pixmora.Chart");
        Object image(dispatchOf(chart.get("Image")));
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(ChartMembers, FailuresReachTheClientWithTheChartAsSource) {
    Chart c(60, 40);
    // The default ranges are empty: the scale divides by zero before anything is drawn.
    try {
        c.chart.call("DrawPoints", {V("1;1")});
        ADD_FAILURE() << "no error";
    } catch (const CallError& e) {
        // Through IDispatch the call itself reports DISP_E_EXCEPTION, and the member's own code,
        // source and text travel in the exception record.
        EXPECT_EQ(e.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(e.scode, E_UNEXPECTED);
        EXPECT_EQ(e.source, "Pixmora.Chart");
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
    // Through the method table the member returns E_UNEXPECTED and leaves the error info.
    ole::ComPtr<IChart> early;
    ASSERT_EQ(c.chart.get()->QueryInterface(IID_IChart, early.putVoid()), S_OK);
    ole::Bstr text("1;1");
    EXPECT_EQ(early->DrawPoints(text.get()), E_UNEXPECTED);
    ole::ComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so it has to be read once,
    // straight after the failing call.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    ole::Bstr source, description;
    info->GetSource(source.out());
    info->GetDescription(description.out());
    EXPECT_EQ(source.utf8(), "Pixmora.Chart");
    EXPECT_EQ(description.utf8(), "Floating point division by zero");
    // No black pixel over the whole 60 by 40 area: neither failed call left part of a drawing
    // behind.
    EXPECT_EQ(c.count(0, 0, 60, 40, charttest::kBlack), 0);
}
