// Marks: captions drawn beside the points of the series, each in a small
// framed box joined to its point by a short arm. The series hand their marks
// in while they paint; all are drawn at the end, over every series, each
// moved off the boxes drawn before it.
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
    // Draws the marks handed in, in their order.
    void paint();

    // The mark's font.
    static gdi::TFont font();

private:
    struct Mark {
        std::string text;
        PointF point, anchor;
        double dx, dy;
    };
    void paintOne(const Mark& mark);
    static gdi::Rect beside(gdi::Size size, PointF anchor, double dx, double dy);
    gdi::Rect moveOff(gdi::Rect box, double dy) const;

    gdi::Rect within(gdi::Rect box, bool horizontally, bool vertically) const;

    gdi::TCanvas& canvas_;
    gdi::Rect bounds_;
    std::vector<Mark> marks_;
    std::vector<gdi::Rect> drawn_;
};

}  // namespace chartkit
