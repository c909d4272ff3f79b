/*
 * Gathers captions through add, which measures each one, and settles their positions together in
 * paint. There each box starts beside its anchor, is shifted into the bounds and is then stepped
 * past boxes already placed, which a grid of cells finds quickly. Earlier marks therefore have
 * priority over later ones. A box that finds no room isn't entered in the grid, so it blocks no
 * other. Painting empties the list, and the next batch starts afresh.
 */
#include "platform/chartkit/MarkPainter.h"

#include <algorithm>
#include <cmath>

namespace chartkit {

namespace {

constexpr int kPadX = 3, kPadY = 1;
constexpr TColor kBoxColor = 0xC0FFFF;  // light yellow
constexpr TColor kFrameColor = 0;
constexpr int kMaxMoves = 64;  // per direction: past this many boxes, there is no room
constexpr int kCell = 64;      // pixels of one grid cell of the placed boxes

}  // namespace

gdi::TFont MarkPainter::font() {
    gdi::TFont f;
    f.setName("Arial");
    f.setSize(8);
    f.setColor(0);
    return f;
}

MarkPainter::MarkPainter(gdi::TCanvas& canvas, const gdi::Rect& bounds) : canvas_(canvas), bounds_(bounds) {}

// ---- the grid of placed boxes

MarkPainter::Placed::Placed(const gdi::Rect& bounds)
    : bounds_(bounds),
      columns_(std::max<int>(1, static_cast<int>((std::max<std::int64_t>(bounds.width(), 0) + kCell - 1) / kCell))),
      rows_(std::max<int>(1, static_cast<int>((std::max<std::int64_t>(bounds.height(), 0) + kCell - 1) / kCell))),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

// Edges are taken relative to the bounds and divided by the cell size; the right and bottom edges
// lie just outside the box, hence the -1. With bounds starting at 0, a box from 60 to 130 covers
// columns 0 to 2, while one from 0 to 64 stays in column 0.
template <class F>
void MarkPainter::Placed::eachCell(const gdi::Rect& box, F&& f) const {
    // A box beyond the bounds counts in the cells at their edge.
    auto cellOf = [](std::int64_t v, std::int64_t origin, int count) {
        return static_cast<int>(std::clamp<std::int64_t>((v - origin) / kCell, 0, count - 1));
    };
    const int x0 = cellOf(box.left, bounds_.left, columns_), x1 = cellOf(std::int64_t(box.right) - 1, bounds_.left, columns_);
    const int y0 = cellOf(box.top, bounds_.top, rows_), y1 = cellOf(std::int64_t(box.bottom) - 1, bounds_.top, rows_);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) f(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x));
}

// The pointer refers into boxes_, so it holds only until the next add, which may move the storage.
// Clamping to the edge cells doesn't hide overlaps: two overlapping boxes still share a cell, even
// outside the bounds.
const gdi::Rect* MarkPainter::Placed::hit(const gdi::Rect& box) const {
    const gdi::Rect* found = nullptr;
    eachCell(box, [&](std::size_t cell) {
        if (found) return;
        for (int i : cells_[cell])
            if (intersects(box, boxes_[static_cast<std::size_t>(i)])) {
                found = &boxes_[static_cast<std::size_t>(i)];
                return;
            }
    });
    return found;
}

// Cells keep indices, not pointers, because boxes_ may reallocate as it grows.
void MarkPainter::Placed::add(const gdi::Rect& box) {
    const int index = static_cast<int>(boxes_.size());
    boxes_.push_back(box);
    eachCell(box, [&](std::size_t cell) { cells_[cell].push_back(index); });
}

// ---- layout

gdi::Rect MarkPainter::within(gdi::Rect box) const {
    // The lower edge is tested last and wins. In a range 0 to 100, a box 90 to 130 moves to 60 to
    // 100, but an oversized 10 to 130 becomes 0 to 120, so the start of its text stays in view.
    auto shiftInto = [](std::int32_t& lo, std::int32_t& hi, std::int32_t min, std::int32_t max) {
        std::int32_t shift = 0;
        if (hi > max) shift = max - hi;
        if (lo + shift < min) shift = min - lo;
        lo += shift;
        hi += shift;
    };
    shiftInto(box.left, box.right, bounds_.left, bounds_.right);
    shiftInto(box.top, box.bottom, bounds_.top, bounds_.bottom);
    return box;
}

bool MarkPainter::inside(const gdi::Rect& box) const {
    return box.left >= bounds_.left && box.top >= bounds_.top && box.right <= bounds_.right && box.bottom <= bounds_.bottom;
}

// Leaves the mark font selected on the canvas; callers that go on to draw other text must set
// their own.
gdi::Size MarkPainter::boxSize(const std::string& text) const {
    canvas_.font() = font();
    const gdi::Size s = canvas_.textExtent(text);
    return {s.cx + 2 * kPadX, s.cy + 2 * kPadY};
}

// A direction component within 0.3 of zero centres the box on that axis. For direction (1, 0),
// anchor (100, 50) and size 40 by 14, the box spans 100 to 140 across and 43 to 57 down.
gdi::Rect MarkPainter::beside(gdi::Size size, PointF anchor, double dx, double dy) {
    const int ax = static_cast<int>(std::lround(std::clamp(anchor.x, -1e8, 1e8)));
    const int ay = static_cast<int>(std::lround(std::clamp(anchor.y, -1e8, 1e8)));
    const int left = dx > 0.3 ? ax : dx < -0.3 ? ax - size.cx : ax - size.cx / 2;
    const int top = dy > 0.3 ? ay : dy < -0.3 ? ay - size.cy : ay - size.cy / 2;
    return {left, top, left + size.cx, top + size.cy};
}

// Changes the box only on success, so a crowded mark keeps the position it came with.
bool MarkPainter::freePlace(gdi::Rect& box, double dx, double dy, const Placed& placed) const {
    if (!placed.hit(box)) return true;
    // Marks move up or down (the way their direction leans, then the other
    // way); a mark pointing straight sideways moves sideways.
    const bool vertical = std::fabs(dy) >= 0.3 || std::fabs(dx) < 0.3;
    // The 0 stands for "the opposite of the first way". With dy = -1 the passes go up, then down,
    // each starting again from the original box.
    for (const int way : {dy > 0 || (!vertical && dx > 0) ? 1 : -1, 0}) {
        const int sign = way == 0 ? (dy > 0 || (!vertical && dx > 0) ? -1 : 1) : way;
        gdi::Rect moved = box;
        for (int moves = 0; moves < kMaxMoves; ++moves) {
            const gdi::Rect* hit = placed.hit(moved);
            if (!hit) {
                box = moved;
                return true;
            }
            // Jumps just past the box in the way, leaving one pixel between them: going down, a
            // top of 70 against a bottom of 80 shifts by 11 to 81.
            const std::int64_t shift = vertical ? (sign > 0 ? std::int64_t(hit->bottom) + 1 - moved.top
                                                            : std::int64_t(hit->top) - 1 - moved.bottom)
                                                : (sign > 0 ? std::int64_t(hit->right) + 1 - moved.left
                                                            : std::int64_t(hit->left) - 1 - moved.right);
            if (vertical) moved.top += std::int32_t(shift), moved.bottom += std::int32_t(shift);
            else moved.left += std::int32_t(shift), moved.right += std::int32_t(shift);
            // Leaving the bounds ends this direction only; the other may still have room.
            if (!inside(moved)) break;
        }
    }
    return false;
}

void MarkPainter::add(std::string text, PointF point, PointF anchor, double dx, double dy) {
    // Must come before the text is moved into the list, or an empty string could be measured.
    const gdi::Size size = boxSize(text);
    marks_.push_back({std::move(text), point, anchor, dx, dy, size});
}

std::vector<gdi::Rect> MarkPainter::paint() {
    Placed placed(bounds_);
    std::vector<gdi::Rect> boxes(marks_.size());
    std::vector<std::size_t> crowded;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        const Mark& m = marks_[i];
        gdi::Rect box = within(beside(m.size, m.anchor, m.dx, m.dy));
        if (freePlace(box, m.dx, m.dy, placed)) placed.add(box);
        else crowded.push_back(i);
        boxes[i] = box;
    }
    // Marks without room first, so those that have it stay readable.
    canvas_.font() = font();
    for (std::size_t i : crowded) paintOne(marks_[i], boxes[i]);
    // The crowded indices were collected in ascending order, so one cursor is enough to skip them.
    std::size_t next = 0;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        if (next < crowded.size() && crowded[next] == i) {
            ++next;
            continue;
        }
        paintOne(marks_[i], boxes[i]);
    }
    marks_.clear();
    return boxes;
}

void MarkPainter::paintOne(const Mark& mark, const gdi::Rect& box) {
    // The arm reaches the box where it had to move.
    const gdi::Rect first = beside(mark.size, mark.anchor, mark.dx, mark.dy);
    PointF anchor = mark.anchor;
    // Carries the arm's end along with the box, then holds it to the box's edges. An anchor at y
    // 50 whose box moved down by 11 ends at 61.
    anchor.x = std::clamp(anchor.x + (box.left - first.left), double(box.left), double(box.right - 1));
    anchor.y = std::clamp(anchor.y + (box.top - first.top), double(box.top - 1), double(box.bottom));
    usePen(canvas_, kFrameColor);
    useNoBrush(canvas_);
    // Drawn before the box, whose fill then covers any part of the arm that would cross the text.
    line(canvas_, mark.point.x, mark.point.y, anchor.x, anchor.y);
    useBrush(canvas_, kBoxColor);
    canvas_.rectangle(box);
    useNoBrush(canvas_);
    canvas_.textOut(box.left + kPadX, box.top + kPadY, mark.text);
}

}  // namespace chartkit
