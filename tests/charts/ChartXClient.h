// The ChartX object as a script drives it, through IDispatch: the chart, its
// series objects and its Image, whose picture is read back as a whole through
// GetBitmap.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ImageClient.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/TBitmap.h"

namespace chartxtest {

using pixtest::Object;
using V = ole::Variant;

constexpr std::int32_t kAuto = 0x20000000;
constexpr std::int32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

// The IDispatch inside a result, with a reference of its own for an Object.
inline IDispatch* dispatchOf(const V& v) {
    EXPECT_EQ(v.get()->vt, VT_DISPATCH);
    IDispatch* d = v.get()->pdispVal;
    if (d) d->AddRef();
    return d;
}

inline gdi::TBitmap pictureOf(Object& image) {
    gdi::TBitmap b;
    gdi::readBmp(b, ole::readByteArray(*image.call("GetBitmap").get()));
    return b;
}

inline int count(const gdi::TBitmap& b, std::int32_t color) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) n += b.pixel(x, y) == color;
    return n;
}

// A ChartX whose Image is w x h.
struct ChartX {
    Object chart{"Pixmora.ChartX"};
    Object image{dispatchOf(chart.get("Image"))};

    ChartX(int w, int h) {
        image.put("Width", {V(w)});
        image.put("Height", {V(h)});
    }
    Object addPies() { return Object(dispatchOf(chart.call("AddPieSerie"))); }
    Object addBars() { return Object(dispatchOf(chart.call("AddBarSerie"))); }
    gdi::TBitmap draw() {
        chart.call("Draw");
        return pictureOf(image);
    }
};

// The library's DllCanUnloadNow: S_OK when no object a client made is alive.
inline HRESULT canUnloadNow() {
    pixtest::registerLibrary();
    const std::string path = std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so";
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr);
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    const HRESULT hr = fn ? fn() : E_FAIL;
    ::dlclose(lib);
    return hr;
}

}  // namespace chartxtest
