// The Chart object as a script drives it: the chart and its own Image, both
// through IDispatch, and the pixels of the Image read back one by one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ImageClient.h"

namespace charttest {

using pixtest::Object;
using V = ole::Variant;

constexpr std::int32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kYellow = 0x00FFFF;

// The IDispatch inside a result, with a reference of its own for an Object.
inline IDispatch* dispatchOf(const V& v) {
    EXPECT_EQ(v.get()->vt, VT_DISPATCH);
    IDispatch* d = v.get()->pdispVal;
    if (d) d->AddRef();
    return d;
}

// A chart whose Image is w x h, filled with `background`; the brush is left
// solid white as on a new Image.
struct Chart {
    Object chart{"Pixmora.Chart"};
    Object image{dispatchOf(chart.get("Image"))};

    Chart(int w, int h, std::int32_t background = kWhite) {
        image.put("Width", {V(w)});
        image.put("Height", {V(h)});
        image.put("BrushColor", {V(background)});
        image.call("FillRect", {V(0), V(0), V(w), V(h)});
        image.put("BrushColor", {V(kWhite)});
    }

    void margins(int left, int right, int top, int bottom) {
        chart.call("SetMargins", {V(left), V(right), V(top), V(bottom)});
    }
    void ranges(double minX, double maxX, double minY, double maxY) {
        chart.call("SetMinMax", {V(minX), V(maxX), V(minY), V(maxY)});
    }

    std::int32_t pixel(int x, int y) { return image.getInt("Pixel", {V(x), V(y)}); }
    // Pixels of the colour in the columns x0..x1-1 of rows y0..y1-1.
    int count(int x0, int y0, int x1, int y1, std::int32_t color) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel(x, y) == color;
        return n;
    }
    // The painted columns of a row, or rows of a column, as text: "x" for the
    // colour, "." for anything else. Shows a whole line in a failure message.
    std::string row(int y, int x0, int x1, std::int32_t color) {
        std::string s;
        for (int x = x0; x < x1; ++x) s += pixel(x, y) == color ? 'x' : '.';
        return s;
    }
    std::string column(int x, int y0, int y1, std::int32_t color) {
        std::string s;
        for (int y = y0; y < y1; ++y) s += pixel(x, y) == color ? 'x' : '.';
        return s;
    }
};

}  // namespace charttest
