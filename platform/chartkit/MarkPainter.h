// Marks: captions drawn beside the points of the series, each in a small
// framed box joined to its point by a short arm. The series hand their marks
// in while they paint; all are laid out and drawn at the end, over every
// series. Each mark keeps clear of the marks placed before it, moved along
// its own direction (or back against it) as far as the bounds allow; a mark
// that finds no free place is drawn where it belongs, beneath the others.
#pragma once

#include <string>
#include <vector>

#include "platform/chartkit/ChartDrawing.h"

namespace chartkit {

class MarkPainter {
public:
    // Marks are kept within `bounds` as far as they fit.
    MarkPainter(gdi::TCanvas& canvas, const gdi::Rect& bounds);

    // The size of the box for the text.
    gdi::Size boxSize(const std::string& text) const;
    // A mark to draw: an arm from `point` to `anchor` and the text's box
    // beside the anchor, on the side the direction (dx, dy) points to.
    void add(std::string text, PointF point, PointF anchor, double dx, double dy);
    // Lays out and draws the marks handed in; returns their boxes in the
    // order they were handed in.
    std::vector<gdi::Rect> paint();

    // The mark's font.
    static gdi::TFont font();

private:
    struct Mark {
        std::string text;
        PointF point, anchor;
        double dx, dy;
        gdi::Size size;
    };
    // The boxes placed so far, found by the cells of a coarse grid they cover.
    class Placed {
    public:
        explicit Placed(const gdi::Rect& bounds);
        const gdi::Rect* hit(const gdi::Rect& box) const;
        void add(const gdi::Rect& box);

    private:
        template <class F>
        void eachCell(const gdi::Rect& box, F&& f) const;
        gdi::Rect bounds_;
        int columns_, rows_;
        std::vector<gdi::Rect> boxes_;
        std::vector<std::vector<int>> cells_;
    };

    static gdi::Rect beside(gdi::Size size, PointF anchor, double dx, double dy);
    gdi::Rect within(gdi::Rect box) const;
    bool inside(const gdi::Rect& box) const;
    // A free place for the box, moved along (dx, dy) then against it; false when none.
    bool freePlace(gdi::Rect& box, double dx, double dy, const Placed& placed) const;
    void paintOne(const Mark& mark, const gdi::Rect& box);

    gdi::TCanvas& canvas_;
    gdi::Rect bounds_;
    std::vector<Mark> marks_;
};

}  // namespace chartkit
