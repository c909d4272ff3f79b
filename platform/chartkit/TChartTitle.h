// The chart's title: lines of text centred above the chart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/TCanvas.h"

namespace chartkit {

class TChartTitle {
public:
    TChartTitle();

    const std::vector<std::string>& lines() const { return lines_; }
    // The lines of the text, split at CR LF, LF or CR; a break at the very end
    // starts no further line, so "" gives none and "a\r\n" gives one.
    void setText(std::string_view text);
    // Every line followed by CR LF.
    std::string text() const;

    bool visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    gdi::TFont& font() { return font_; }
    const gdi::TFont& font() const { return font_; }

    // The height the title takes over an area (0 when hidden or empty).
    int height(gdi::TCanvas& canvas) const;
    // Draws the lines centred at the top of the area.
    void paint(gdi::TCanvas& canvas, const gdi::Rect& area) const;

private:
    std::vector<std::string> lines_;
    bool visible_ = true;
    gdi::TFont font_;
};

}  // namespace chartkit
