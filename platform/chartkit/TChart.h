// The chart component: a windowless chart that paints itself onto any
// drawing surface, within any rectangle. It holds the panel (colour, bevel,
// margins), the title, the legend, four axes, three walls, the 3-D switch and
// the series, which it owns: a series added to it lives as long as the chart
// (or as long as someone else shares it) and is detached from it when the
// chart goes.
//
// Layout, top to bottom and left to right: the panel fills the rectangle; the
// margins (percent of its size) leave a border; the title sits at the top;
// the legend at the right; the rest shows the series. Bar series share one
// plot with walls, grid and axes (the left axis measures values, the bottom
// axis places the bars); each pie series gets a cell of its own beside it.
// With no series at all the empty plot is shown.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/chartkit/TBarSeries.h"
#include "platform/chartkit/TChartAxis.h"
#include "platform/chartkit/TChartLegend.h"
#include "platform/chartkit/TChartTitle.h"
#include "platform/chartkit/TPieSeries.h"
#include "platform/gdi/TCanvas.h"

namespace chartkit {

struct TChartWall {
    TColor color;
};

// Percent of the drawing rectangle's width (left, right) or height (top, bottom).
struct ChartMargins {
    int left = 3, top = 4, right = 3, bottom = 4;
};

class TChart {
public:
    TChart();
    ~TChart();
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;

    // Series ------------------------------------------------------------------

    // Takes the series into the chart, after the ones it holds. A series whose
    // colour is automatic gets the first palette colour no other series of the
    // chart has. A series belongs to one chart at a time: adding one that is
    // already in a chart throws std::logic_error.
    void addSeries(std::shared_ptr<TChartSeries> series);
    const std::vector<std::shared_ptr<TChartSeries>>& seriesList() const { return series_; }
    // The position of the series in the chart, or the number of series when it is not there.
    std::size_t indexOf(const TChartSeries& series) const;

    // Panel, walls and view --------------------------------------------------------

    TColor color() const { return color_; }
    void setColor(TColor color) { color_ = color; }
    BevelStyle bevelOuter() const { return bevelOuter_; }
    void setBevelOuter(BevelStyle bevel) { bevelOuter_ = bevel; }
    ChartMargins& margins() { return margins_; }
    const ChartMargins& margins() const { return margins_; }

    TChartWall& backWall() { return backWall_; }
    TChartWall& leftWall() { return leftWall_; }
    TChartWall& bottomWall() { return bottomWall_; }
    const TChartWall& backWall() const { return backWall_; }
    const TChartWall& leftWall() const { return leftWall_; }
    const TChartWall& bottomWall() const { return bottomWall_; }

    bool view3D() const { return view3D_; }
    void setView3D(bool on) { view3D_ = on; }
    // Depth of the 3-D view in percent of the plot's smaller side.
    int chart3DPercent() const { return chart3DPercent_; }
    void setChart3DPercent(int percent) { chart3DPercent_ = percent; }

    TChartTitle& title() { return title_; }
    const TChartTitle& title() const { return title_; }
    TChartLegend& legend() { return legend_; }
    const TChartLegend& legend() const { return legend_; }

    // Axes -----------------------------------------------------------------------

    TChartAxis& leftAxis() { return left_; }
    TChartAxis& rightAxis() { return right_; }
    TChartAxis& topAxis() { return top_; }
    TChartAxis& bottomAxis() { return bottom_; }
    const TChartAxis& leftAxis() const { return left_; }
    const TChartAxis& bottomAxis() const { return bottom_; }

    // The range an automatic axis at that position shows now.
    std::pair<double, double> automaticRange(TChartAxis::Position position) const;

    // Zooms all four axes about their centres: each range min..max becomes
    // min + d .. max - d with d = (max - min) * (percent - 100) / 100, fixed.
    // 100 changes nothing, more zooms in, less zooms out. A percentage that
    // makes the arithmetic invalid (not a number, infinite spans) throws
    // "Invalid floating point operation"; a result too large for a double
    // throws "Floating point overflow"; either leaves every axis as it was.
    void zoomPercent(double percent);

    // Painting -----------------------------------------------------------------------

    // The legend's entries as they would be shown now.
    std::vector<LegendEntry> legendEntries() const;

    // Paints the whole chart within the rectangle: nothing outside it
    // changes. The canvas' font, pen, brush and pen position are as they were
    // afterwards.
    void draw(gdi::TCanvas& canvas, const gdi::Rect& rect) const;
    // Where the last draw put the marks, in the order the series handed them
    // in (bars before pies), in the coordinates it painted in.
    const std::vector<gdi::Rect>& markBoxes() const { return markBoxes_; }

private:
    void paint(gdi::TCanvas& canvas, const gdi::Rect& rect) const;
    void paintSeries(gdi::TCanvas& canvas, const gdi::Rect& area) const;

    std::vector<std::shared_ptr<TChartSeries>> series_;
    TColor color_ = 0xC0C0C0;
    BevelStyle bevelOuter_ = BevelStyle::Raised;
    ChartMargins margins_;
    TChartWall backWall_{0xFFFFFF}, leftWall_{0xE0E0E0}, bottomWall_{0xE0E0E0};
    bool view3D_ = true;
    int chart3DPercent_ = 15;
    TChartTitle title_;
    TChartLegend legend_;
    TChartAxis left_, right_, top_, bottom_;
    mutable std::vector<gdi::Rect> markBoxes_;
};

}  // namespace chartkit
