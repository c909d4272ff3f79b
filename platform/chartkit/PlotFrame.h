// The plot of the bar series: its place within the chart's area (room left
// for the axes' labels and titles and for the 3-D depth), the mapping of
// values and X values to pixels, and the painting of walls, grid and axes.
//
// The front plane is where the axes run: the left axis along its left edge,
// the bottom axis along its bottom edge. In 3-D the back wall stands `depth`
// pixels to the right and up; a point `z` pixels deep is drawn shifted by
// (+z, -z). Ranges may be reversed (minimum above maximum): the axis then runs
// the other way.
#pragma once

#include <string>
#include <vector>

#include "platform/chartkit/AxisTicks.h"
#include "platform/gdi/TCanvas.h"

namespace chartkit {

class TChart;

class PlotFrame {
public:
    PlotFrame(gdi::TCanvas& canvas, const gdi::Rect& area, const TChart& chart);

    // Too small to show anything.
    bool empty() const { return front_.width() <= 1 || front_.height() <= 1; }
    const gdi::Rect& front() const { return front_; }
    int depth() const { return depth_; }

    double yPixel(double value) const;  // on the front plane
    double xPixel(double x) const;
    // Pixels between two neighbouring X values (one bar slot).
    double slotPixels() const;
    bool showsValue(double value) const;  // within the left axis' range
    bool showsX(double x) const;          // within the bottom axis' range

    // The walls' bounding box: what the bars are clipped to.
    gdi::Rect clip() const;

    void paintWalls(gdi::TCanvas& canvas) const;  // walls and grid
    void paintAxes(gdi::TCanvas& canvas) const;   // axis lines, ticks, labels and titles

private:
    struct XLabel {
        double x;
        std::string text;
    };

    void paintGrid(gdi::TCanvas& canvas) const;
    void paintLeftTitle(gdi::TCanvas& canvas) const;
    void paintBottomTitle(gdi::TCanvas& canvas) const;

    const TChart& chart_;
    gdi::Rect area_, front_;
    int depth_ = 0;
    double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0;
    int topPad_ = 0, bottomPad_ = 0;  // room kept for marks beyond the bars
    int labelHeight_ = 0;
    AxisTicks yTicks_;
    std::vector<XLabel> xLabels_;
    int xLabelDecimals_ = 0;
};

}  // namespace chartkit
