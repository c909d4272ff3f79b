// A series of the chart: an ordered list of points (value, X value, label,
// colour) with a title, a series colour and marks. The chart owns its series
// (TChart::addSeries); pie and bar series add their own settings and shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/chartkit/ChartTypes.h"

namespace chartkit {

class TChart;

struct SeriesPoint {
    double x = 0;  // the X value: the point's position when it was added
    double y = 0;  // the value
    std::string label;
    TColor color = kAutoColor;
};

class TChartSeries {
public:
    enum class Kind { Pie, Bar };

    virtual ~TChartSeries() = default;
    TChartSeries(const TChartSeries&) = delete;
    TChartSeries& operator=(const TChartSeries&) = delete;

    Kind kind() const { return kind_; }
    // The chart showing the series; null before it is added and after the chart is gone.
    TChart* parentChart() const { return chart_; }

    // Appends a point with X = the number of points held; returns its index.
    int add(double value, std::string label, TColor color);
    // Removes the point at `index`; outside 0..count-1 it throws
    // "List index out of bounds (%d)" and changes nothing.
    void deletePoint(int index);
    void clear();
    int count() const { return static_cast<int>(points_.size()); }
    const SeriesPoint& point(int index) const { return points_.at(static_cast<std::size_t>(index)); }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The colour of the series as set (kAutoColor until the chart gives it one).
    TColor seriesColor() const { return color_; }
    void setSeriesColor(TColor color) { color_ = color; }
    bool colorEachPoint() const { return colorEachPoint_; }
    void setColorEachPoint(bool on) { colorEachPoint_ = on; }
    bool marksVisible() const { return marksVisible_; }
    void setMarksVisible(bool on) { marksVisible_ = on; }
    std::uint8_t marksStyle() const { return marksStyle_; }
    void setMarksStyle(std::uint8_t style) { marksStyle_ = style; }
    bool showInLegend() const { return showInLegend_; }
    void setShowInLegend(bool on) { showInLegend_ = on; }

    // The colour the series is painted in as a whole (its legend symbol).
    TColor displayColor() const;
    // The colour point `index` is painted in.
    TColor pointColor(int index) const;
    // The sum of the points' absolute values, and a point's share of it in
    // percent (0 when the total is 0).
    double total() const;
    double percentOf(int index) const;

    // The point's label, or its value where it has none.
    std::string labelText(int index) const;
    // The legend entry of a point in the legend text style given.
    std::string legendText(int index, std::uint8_t legendStyle) const;
    // The text of a point's mark in the series' marks style; smsLegend marks
    // use the legend text style given.
    std::string markText(int index, std::uint8_t legendStyle) const;

protected:
    TChartSeries(Kind kind, bool colorEachPoint) : kind_(kind), colorEachPoint_(colorEachPoint) {}

private:
    friend class TChart;  // sets and clears the parent chart

    Kind kind_;
    TChart* chart_ = nullptr;
    std::vector<SeriesPoint> points_;
    // total() kept from one change of the points to the next: marks of every
    // point ask for it.
    mutable double total_ = 0;
    mutable bool totalKnown_ = false;
    std::string title_;
    TColor color_ = kAutoColor;
    bool colorEachPoint_;
    bool marksVisible_ = true;
    std::uint8_t marksStyle_ = smsLabel;
    bool showInLegend_ = true;
};

}  // namespace chartkit
