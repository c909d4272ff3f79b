#include "platform/chartkit/TChartLegend.h"

#include <algorithm>

#include "platform/chartkit/ChartDrawing.h"

namespace chartkit {

namespace {

constexpr int kPadding = 4;      // inside the frame
constexpr int kSymbolWidth = 12;
constexpr int kSymbolGap = 4;    // between symbol and text
constexpr int kLineGap = 2;      // between entries
constexpr int kShadow = 2;       // the frame's shadow, right and below
constexpr TColor kShadowColor = 0x808080;
constexpr int kNarrowWidth = 120;  // the legend's room in a small chart, pixels

struct Metrics {
    int lineHeight;  // one entry
    int rows;        // entries that fit
    int width;       // the box
};

Metrics measure(gdi::TCanvas& canvas, const gdi::Rect& area, const std::vector<LegendEntry>& entries) {
    const int textHeight = canvas.textHeight("Wg");
    const int lineHeight = textHeight + kLineGap;
    const int room = static_cast<int>(area.height()) - 2 * kPadding - kShadow;
    const int rows = std::min<int>(static_cast<int>(entries.size()), std::max(0, room / std::max(1, lineHeight)));
    int textWidth = 0;
    for (int i = 0; i < rows; ++i) textWidth = std::max(textWidth, canvas.textWidth(entries[i].text));
    // Long texts end in an ellipsis rather than crowd the series: the box
    // takes a quarter of the width, or up to kNarrowWidth of a narrow chart.
    const std::int64_t quarter = area.width() / 4, narrow = std::min<std::int64_t>(area.width() * 2 / 5, kNarrowWidth);
    const int maxWidth = static_cast<int>(std::max(quarter, narrow));
    const int width = std::min(maxWidth, 2 * kPadding + kSymbolWidth + kSymbolGap + textWidth + kShadow);
    return {lineHeight, rows, width};
}

}  // namespace

TChartLegend::TChartLegend() {
    font_.setName("Arial");
    font_.setSize(8);
    font_.setColor(0);
}

gdi::Rect TChartLegend::place(gdi::TCanvas& canvas, const gdi::Rect& area,
                              const std::vector<LegendEntry>& entries) const {
    if (!visible_ || entries.empty()) return {};
    canvas.font() = font_;
    const Metrics m = measure(canvas, area, entries);
    // Too narrow for a symbol and a letter: no legend rather than a scrap of one.
    if (m.rows == 0 || m.width < 2 * kPadding + kSymbolWidth + kSymbolGap + kShadow + 4) return {};
    const int height = 2 * kPadding + m.rows * m.lineHeight + kShadow;
    return {area.right - m.width, area.top, area.right, area.top + height};
}

void TChartLegend::paint(gdi::TCanvas& canvas, const gdi::Rect& box, const std::vector<LegendEntry>& entries) const {
    if (box.width() <= 0 || box.height() <= 0) return;
    canvas.font() = font_;
    const gdi::Rect frame{box.left, box.top, box.right - kShadow, box.bottom - kShadow};
    useNoPen(canvas);
    useBrush(canvas, kShadowColor);
    canvas.fillRect({frame.left + kShadow, frame.top + kShadow, box.right, box.bottom});
    usePen(canvas, 0);
    useBrush(canvas, 0xFFFFFF);
    canvas.rectangle(frame);

    const int textHeight = canvas.textHeight("Wg");
    const int lineHeight = textHeight + kLineGap;
    const int rows = static_cast<int>(std::min<std::int64_t>(
        static_cast<std::int64_t>(entries.size()), (frame.height() - 2 * kPadding) / std::max(1, lineHeight)));
    const int textLeft = frame.left + kPadding + kSymbolWidth + kSymbolGap;
    const int textRoom = frame.right - kPadding - textLeft;
    int y = frame.top + kPadding;
    for (int i = 0; i < rows; ++i, y += lineHeight) {
        // The symbol: a framed square of the entry's colour, centred on the text.
        const int symbolTop = y + 2, symbolBottom = y + textHeight - 1;
        usePen(canvas, 0);
        useBrush(canvas, entries[i].color);
        canvas.rectangle(frame.left + kPadding, symbolTop, frame.left + kPadding + kSymbolWidth, symbolBottom);
        useNoBrush(canvas);
        canvas.textOut(textLeft, y, fitText(canvas, entries[i].text, textRoom));
    }
}

}  // namespace chartkit
