// A bar series: each point a bar from zero to its value, standing at its X
// value on the bottom axis and measured on the left axis. The series has one
// colour; bar series of one chart stand side by side.
#pragma once

#include "platform/chartkit/TChartSeries.h"

namespace chartkit {

class TBarSeries final : public TChartSeries {
public:
    TBarSeries() : TChartSeries(Kind::Bar, false) {}

    std::uint8_t barStyle() const { return barStyle_; }
    void setBarStyle(std::uint8_t style) { barStyle_ = style; }

    // Percent of the room of one bar slot that the bars fill; outside 1..100
    // it throws "Bar Width Percent must be between 1 and 100" and changes nothing.
    int barWidthPercent() const { return barWidthPercent_; }
    void setBarWidthPercent(int percent);

    // Whether the row of bars leaves half a slot free at both ends. Setting it
    // sets it on every bar series of the same chart.
    bool sideMargins() const { return sideMargins_; }
    void setSideMargins(bool on);

private:
    std::uint8_t barStyle_ = bsRectangle;
    int barWidthPercent_ = 70;
    bool sideMargins_ = true;
};

}  // namespace chartkit
