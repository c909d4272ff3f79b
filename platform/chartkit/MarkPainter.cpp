#include "platform/chartkit/MarkPainter.h"

#include <algorithm>
#include <cmath>

namespace chartkit {

namespace {

constexpr int kPadX = 3, kPadY = 1;
constexpr TColor kBoxColor = 0xC0FFFF;  // light yellow
constexpr TColor kFrameColor = 0;
constexpr int kMaxMoves = 64;

}  // namespace

gdi::TFont MarkPainter::font() {
    gdi::TFont f;
    f.setName("Arial");
    f.setSize(8);
    f.setColor(0);
    return f;
}

MarkPainter::MarkPainter(gdi::TCanvas& canvas, const gdi::Rect& bounds) : canvas_(canvas), bounds_(bounds) {}

gdi::Rect MarkPainter::within(gdi::Rect box, bool horizontally, bool vertically) const {
    auto shiftInto = [](std::int32_t& lo, std::int32_t& hi, std::int32_t min, std::int32_t max) {
        std::int32_t shift = 0;
        if (hi > max) shift = max - hi;
        if (lo + shift < min) shift = min - lo;
        lo += shift;
        hi += shift;
    };
    if (horizontally) shiftInto(box.left, box.right, bounds_.left, bounds_.right);
    if (vertically) shiftInto(box.top, box.bottom, bounds_.top, bounds_.bottom);
    return box;
}

gdi::Size MarkPainter::boxSize(const std::string& text) const {
    canvas_.font() = font();
    const gdi::Size s = canvas_.textExtent(text);
    return {s.cx + 2 * kPadX, s.cy + 2 * kPadY};
}

gdi::Rect MarkPainter::beside(gdi::Size size, PointF anchor, double dx, double dy) {
    const int ax = static_cast<int>(std::lround(std::clamp(anchor.x, -1e8, 1e8)));
    const int ay = static_cast<int>(std::lround(std::clamp(anchor.y, -1e8, 1e8)));
    const int left = dx > 0.3 ? ax : dx < -0.3 ? ax - size.cx : ax - size.cx / 2;
    const int top = dy > 0.3 ? ay : dy < -0.3 ? ay - size.cy : ay - size.cy / 2;
    return {left, top, left + size.cx, top + size.cy};
}

gdi::Rect MarkPainter::moveOff(gdi::Rect box, double dy) const {
    // Further along the vertical direction, past each box it would cover.
    for (int moves = 0; moves < kMaxMoves; ++moves) {
        const gdi::Rect* hit = nullptr;
        for (const gdi::Rect& r : drawn_)
            if (intersects(box, r)) hit = &r;
        if (!hit) break;
        const int shift = dy > 0 ? hit->bottom + 1 - box.top : hit->top - 1 - box.bottom;
        box.top += shift;
        box.bottom += shift;
    }
    return box;
}

void MarkPainter::add(std::string text, PointF point, PointF anchor, double dx, double dy) {
    marks_.push_back({std::move(text), point, anchor, dx, dy});
}

void MarkPainter::paint() {
    for (const Mark& m : marks_) paintOne(m);
    marks_.clear();
}

void MarkPainter::paintOne(const Mark& mark) {
    const std::string& text = mark.text;
    const double dy = mark.dy;
    PointF anchor = mark.anchor;
    // Beside its point, inside the bounds, off the marks drawn before.
    const gdi::Rect first = within(beside(boxSize(text), anchor, mark.dx, dy), true, false);
    const gdi::Rect box = within(moveOff(first, dy), false, true);
    // The arm reaches the box where it had to move.
    anchor.x = std::clamp(anchor.x, double(box.left), double(box.right - 1));
    anchor.y = std::clamp(anchor.y + (box.top - first.top), double(box.top - 1), double(box.bottom));
    usePen(canvas_, kFrameColor);
    useNoBrush(canvas_);
    line(canvas_, mark.point.x, mark.point.y, anchor.x, anchor.y);
    useBrush(canvas_, kBoxColor);
    canvas_.rectangle(box);
    useNoBrush(canvas_);
    canvas_.font() = font();
    canvas_.textOut(box.left + kPadX, box.top + kPadY, text);
    drawn_.push_back(box);
}

}  // namespace chartkit
