// One of the chart's four axes: its range (worked out from the series while
// automatic, fixed once set), its grid, labels and title.
#pragma once

#include <string>

#include "platform/gdi/TFont.h"

namespace chartkit {

class TChart;

class TChartAxis {
public:
    enum class Position { Left, Right, Top, Bottom };

    TChartAxis(const TChart& chart, Position position);
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    Position position() const { return position_; }
    bool horizontal() const { return position_ == Position::Top || position_ == Position::Bottom; }

    bool visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool on) { gridVisible_ = on; }

    const std::string& titleCaption() const { return titleCaption_; }
    void setTitleCaption(std::string caption) { titleCaption_ = std::move(caption); }
    // Degrees counter-clockwise: the left axis' title reads upwards (90) until set otherwise.
    int titleAngle() const { return titleAngle_; }
    void setTitleAngle(int degrees) { titleAngle_ = degrees; }
    gdi::TFont& titleFont() { return titleFont_; }
    const gdi::TFont& titleFont() const { return titleFont_; }
    gdi::TFont& labelsFont() { return labelsFont_; }
    const gdi::TFont& labelsFont() const { return labelsFont_; }

    // The range shown. While automatic it follows the series: the left axis
    // spans the bar values and zero, the bottom axis the bars' X values with
    // room for a bar at each end; an axis no series uses spans 0 to 0.
    bool automatic() const { return automatic_; }
    void setAutomatic(bool on) { automatic_ = on; }
    double minimum() const;
    double maximum() const;
    // Fixes the range (automatic off). A minimum above the maximum shows the axis reversed.
    void setMinMax(double minimum, double maximum);

private:
    const TChart& chart_;
    Position position_;
    bool visible_ = true;
    bool gridVisible_ = true;
    std::string titleCaption_;
    int titleAngle_;
    gdi::TFont titleFont_, labelsFont_;
    bool automatic_ = true;
    double minimum_ = 0, maximum_ = 0;
};

}  // namespace chartkit
