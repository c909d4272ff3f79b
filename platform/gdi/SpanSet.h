// A set of pixels kept as runs of rows, already clipped to a surface. Shapes
// are built as span sets so that the fill can leave out the outline and every
// pixel is painted once, whatever the raster operation.
#pragma once

#include <cstdint>
#include <vector>

namespace gdi {

struct Span {
    int y, x0, x1;  // pixels x0 <= x < x1 of row y
};

class SpanSet {
public:
    SpanSet(int width, int height) : width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool rowVisible(std::int64_t y) const { return y >= 0 && y < height_; }

    // Adds pixels x0 <= x < x1 of row y, clipped.
    void add(std::int64_t y, std::int64_t x0, std::int64_t x1);
    // Adds one pixel, extending the last run when it touches it.
    void addPixel(std::int64_t x, std::int64_t y);
    void add(const SpanSet& other);
    // Removes every pixel that `other` holds.
    void subtract(const SpanSet& other);

    // Sorted by row, then column, with touching runs merged.
    const std::vector<Span>& spans() const;
    bool empty() const { return spans_.empty(); }

private:
    void normalize() const;

    static constexpr std::size_t kFirstCompaction = 1 << 16;

    int width_, height_;
    std::size_t compactAt_ = kFirstCompaction;
    mutable std::vector<Span> spans_;
    mutable bool sorted_ = true;
};

}  // namespace gdi
