// Small helpers for the drawing-surface tests: a filled bitmap and ways to
// look at what was painted.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TCanvas.h"

namespace canvas_test {

using gdi::TColor;

inline gdi::TBitmap filled(int w, int h, TColor color) {
    gdi::TBitmap b;
    b.setSize(w, h);
    b.fill(color);
    return b;
}

// The pixels of colour c, as "x,y" cells of a w×h character map ('#' painted),
// handy in failure messages.
inline std::string map(const gdi::TBitmap& b, TColor c) {
    std::string s;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) s += b.pixel(x, y) == c ? '#' : '.';
        s += '\n';
    }
    return s;
}

struct Bounds {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);  // inclusive
    int count = 0;
    bool empty() const { return count == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Bounds of the pixels that differ from `background`.
inline Bounds inkBounds(const gdi::TBitmap& b, TColor background) {
    Bounds r;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) != background) {
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
                ++r.count;
            }
    return r;
}

inline int countColor(const gdi::TBitmap& b, TColor c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = b.width();
    if (y1 < 0) y1 = b.height();
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += b.pixel(x, y) == c;
    return n;
}

}  // namespace canvas_test
