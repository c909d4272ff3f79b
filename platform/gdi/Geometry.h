// Plain value types of the drawing surface: points, sizes and rectangles in
// pixels, origin at the top left, Y downwards. A rectangle excludes its right
// column and bottom row.
#pragma once

#include <cstdint>

namespace gdi {

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::int32_t cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }
};

}  // namespace gdi
