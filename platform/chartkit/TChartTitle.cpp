/*
 * Splits a title into lines, measures them and draws them centred. height() and paint() both set
 * the canvas font and take the line height from the same sample text, so the space reserved
 * matches the lines drawn.
 */
#include "platform/chartkit/TChartTitle.h"

namespace chartkit {

namespace {

constexpr int kGap = 4;  // pixels below the title

}  // namespace

TChartTitle::TChartTitle() {
    font_.setName("Arial");
    font_.setSize(10);
    font_.setStyle(gdi::fsBold);
    font_.setColor(0x800000);  // navy
}

void TChartTitle::setText(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        // CR LF counts as one break, so "a\r\n\r\nb" gives a, an empty line and b; compare() stops
        // at the end of the text, so a final lone CR counts as 1.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

std::string TChartTitle::text() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\r\n";
    return out;
}

int TChartTitle::height(gdi::TCanvas& canvas) const {
    if (!visible_ || lines_.empty()) return 0;
    canvas.font() = font_;
    return static_cast<int>(lines_.size()) * canvas.textHeight("Wg") + kGap;
}

void TChartTitle::paint(gdi::TCanvas& canvas, const gdi::Rect& area) const {
    if (!visible_ || lines_.empty()) return;
    canvas.font() = font_;
    canvas.brush().setStyle(gdi::BrushStyle::Clear);
    const int lineHeight = canvas.textHeight("Wg");
    int y = area.top;
    for (const std::string& line : lines_) {
        const int width = canvas.textWidth(line);
        // A line wider than the area starts left of it: 120 pixels in 100 give an offset of -10.
        canvas.textOut(static_cast<int>(area.left + (area.width() - width) / 2), y, line);
        y += lineHeight;
    }
}

}  // namespace chartkit
