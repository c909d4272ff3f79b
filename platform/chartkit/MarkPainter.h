// Marks: captions drawn beside the points of a series, each in a small framed
// box joined to its point by a short arm. The painter remembers the boxes it
// has drawn and moves a new one off those it would cover.
#pragma once

#include <string>
#include <vector>

#include "platform/chartkit/ChartDrawing.h"

namespace chartkit {

class MarkPainter {
public:
    explicit MarkPainter(gdi::TCanvas& canvas);

    // The size of the box for the text.
    gdi::Size boxSize(const std::string& text) const;
    // Draws the arm from `point` to `anchor` and the text's box beside the
    // anchor, on the side the direction (dx, dy) points to.
    void paint(const std::string& text, PointF point, PointF anchor, double dx, double dy);

    // The mark's font.
    static gdi::TFont font();

private:
    static gdi::Rect beside(gdi::Size size, PointF anchor, double dx, double dy);
    gdi::Rect moveOff(gdi::Rect box, double dy) const;

    gdi::TCanvas& canvas_;
    std::vector<gdi::Rect> drawn_;
};

}  // namespace chartkit
