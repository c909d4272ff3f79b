// The chart's legend: a framed box at the right of the chart listing the
// points of the one series shown (in the legend text style), or the series
// themselves when there are several.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/chartkit/ChartTypes.h"
#include "platform/gdi/TCanvas.h"

namespace chartkit {

struct LegendEntry {
    TColor color = 0;
    std::string text;
};

class TChartLegend {
public:
    TChartLegend();

    bool visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    std::uint8_t textStyle() const { return textStyle_; }
    void setTextStyle(std::uint8_t style) { textStyle_ = style; }
    gdi::TFont& font() { return font_; }
    const gdi::TFont& font() const { return font_; }

    // The box the legend takes at the right edge of the area, at its top:
    // at most a quarter of the area's width (two fifths of a narrow one, up
    // to 120 pixels) and its full height: longer texts are cut short with an
    // ellipsis, entries that do not fit are left out. Empty when there is
    // nothing to show.
    gdi::Rect place(gdi::TCanvas& canvas, const gdi::Rect& area, const std::vector<LegendEntry>& entries) const;
    // Draws the box placed for the entries.
    void paint(gdi::TCanvas& canvas, const gdi::Rect& box, const std::vector<LegendEntry>& entries) const;

private:
    bool visible_ = true;
    std::uint8_t textStyle_ = ltsLeftValue;
    gdi::TFont font_;
};

}  // namespace chartkit
