#include "platform/chartkit/TChart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "platform/chartkit/BarPainter.h"
#include "platform/chartkit/ChartDrawing.h"
#include "platform/chartkit/ChartPalette.h"
#include "platform/chartkit/MarkPainter.h"
#include "platform/chartkit/PiePainter.h"
#include "platform/chartkit/PlotFrame.h"
#include "platform/ole/Error.h"

namespace chartkit {

namespace {

constexpr int kLegendGap = 8;  // between the legend and the series
constexpr TColor kBevelLight = 0xFFFFFF, kBevelDark = 0x808080;

// Puts the canvas' font, pen, brush and pen position back when the chart is done.
class KeptCanvasState {
public:
    explicit KeptCanvasState(gdi::TCanvas& canvas)
        : canvas_(canvas), state_(canvas.saveState()), penPos_(canvas.penPos()) {}
    ~KeptCanvasState() {
        canvas_.restoreState(state_);
        canvas_.setPenPos(penPos_);
    }
    KeptCanvasState(const KeptCanvasState&) = delete;
    KeptCanvasState& operator=(const KeptCanvasState&) = delete;

private:
    gdi::TCanvas& canvas_;
    gdi::TCanvas::State state_;
    gdi::Point penPos_;
};

void paintBevel(gdi::TCanvas& canvas, const gdi::Rect& r, BevelStyle bevel) {
    if (bevel == BevelStyle::None) return;
    const TColor topLeft = bevel == BevelStyle::Raised ? kBevelLight : kBevelDark;
    const TColor bottomRight = bevel == BevelStyle::Raised ? kBevelDark : kBevelLight;
    usePen(canvas, topLeft);
    line(canvas, r.left, r.bottom - 1, r.left, r.top);
    line(canvas, r.left, r.top, r.right - 1, r.top);
    usePen(canvas, bottomRight);
    line(canvas, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    line(canvas, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
}

gdi::Rect withMargins(const gdi::Rect& r, const ChartMargins& m) {
    const std::int64_t w = r.width(), h = r.height();
    auto part = [](std::int64_t size, int percent) { return static_cast<std::int32_t>(size * percent / 100); };
    return {r.left + part(w, m.left), r.top + part(h, m.top), r.right - part(w, m.right), r.bottom - part(h, m.bottom)};
}

}  // namespace

TChart::TChart()
    : left_(*this, TChartAxis::Position::Left),
      right_(*this, TChartAxis::Position::Right),
      top_(*this, TChartAxis::Position::Top),
      bottom_(*this, TChartAxis::Position::Bottom) {}

TChart::~TChart() {
    // Series that others still share outlive the chart: they must not reach back into it.
    for (const auto& s : series_) s->chart_ = nullptr;
}

void TChart::addSeries(std::shared_ptr<TChartSeries> series) {
    if (!series) throw std::invalid_argument("no series");
    if (series->chart_) throw std::logic_error("the series belongs to a chart already");
    if (series->seriesColor() == kAutoColor) {
        // The first palette colour that no series of the chart has; once
        // all are taken, the colour of the series' place.
        TColor color = paletteColor(series_.size());
        for (std::size_t i = 0; i < paletteSize(); ++i) {
            const TColor candidate = paletteColor(i);
            if (std::none_of(series_.begin(), series_.end(),
                             [&](const auto& s) { return s->seriesColor() == candidate; })) {
                color = candidate;
                break;
            }
        }
        series->setSeriesColor(color);
    }
    series->chart_ = this;
    series_.push_back(std::move(series));
}

std::size_t TChart::indexOf(const TChartSeries& series) const {
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i].get() == &series) return i;
    return series_.size();
}

std::pair<double, double> TChart::automaticRange(TChartAxis::Position position) const {
    using Position = TChartAxis::Position;
    if (position != Position::Left && position != Position::Bottom) return {0.0, 0.0};
    bool any = false, sideMargins = true, firstBar = true;
    double lo = 0, hi = 0;
    for (const auto& s : series_) {
        if (s->kind() != TChartSeries::Kind::Bar) continue;
        if (firstBar) sideMargins = static_cast<const TBarSeries&>(*s).sideMargins(), firstBar = false;
        for (int i = 0; i < s->count(); ++i) {
            const double v = position == Position::Left ? s->point(i).y : s->point(i).x;
            if (!std::isfinite(v)) continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    if (!any) return {0.0, 0.0};
    if (position == Position::Left) return {std::min(lo, 0.0), std::max(hi, 0.0)};
    // A slot for every X value; with side margins half a slot more at each end.
    const double room = sideMargins ? 1.0 : 0.5;
    return {lo - room, hi + room};
}

void TChart::zoomPercent(double percent) {
    struct Range {
        TChartAxis* axis;
        double lo, hi;
    };
    std::vector<Range> ranges;
    for (TChartAxis* axis : {&left_, &right_, &top_, &bottom_}) {
        const long double lo = axis->minimum(), hi = axis->maximum();
        const long double d = (hi - lo) * (static_cast<long double>(percent) - 100) * 0.01L;
        const long double newLo = lo + d, newHi = hi - d;
        if (std::isnan(newLo) || std::isnan(newHi)) throw ole::Error("Invalid floating point operation");
        if (!(std::fabs(newLo) <= DBL_MAX) || !(std::fabs(newHi) <= DBL_MAX)) throw ole::Error("Floating point overflow");
        ranges.push_back({axis, static_cast<double>(newLo), static_cast<double>(newHi)});
    }
    for (const Range& r : ranges) r.axis->setMinMax(r.lo, r.hi);
}

std::vector<LegendEntry> TChart::legendEntries() const {
    std::vector<const TChartSeries*> shown;
    for (const auto& s : series_)
        if (s->showInLegend()) shown.push_back(s.get());
    std::vector<LegendEntry> entries;
    if (shown.size() == 1) {
        const TChartSeries& s = *shown.front();
        for (int i = 0; i < s.count(); ++i) entries.push_back({s.pointColor(i), s.legendText(i, legend_.textStyle())});
        return entries;
    }
    // Several series: each by its title in its colour; a series coloured
    // point by point (a pie) by its points instead, since no one colour shows
    // it. Points of several pies that look alike share one entry.
    for (const TChartSeries* s : shown) {
        if (s->colorEachPoint()) {
            for (int i = 0; i < s->count(); ++i) {
                const LegendEntry entry{s->pointColor(i), s->legendText(i, legend_.textStyle())};
                if (std::none_of(entries.begin(), entries.end(),
                                 [&](const LegendEntry& e) { return e.color == entry.color && e.text == entry.text; }))
                    entries.push_back(entry);
            }
            continue;
        }
        const TColor color = s->displayColor();
        const std::string title = s->title().empty() ? "Series " + std::to_string(indexOf(*s) + 1) : s->title();
        entries.push_back({color, title});
    }
    return entries;
}

void TChart::draw(gdi::TCanvas& canvas, const gdi::Rect& rect) const {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const gdi::Rect bounds = canvas.clipRect();
    if (rect.left <= bounds.left && rect.top <= bounds.top && rect.right >= bounds.right && rect.bottom >= bounds.bottom) {
        // The whole picture: the bitmap's own edges cut what lies beyond.
        KeptCanvasState kept(canvas);
        paint(canvas, rect);
        return;
    }
    // Part of the picture: painted apart and copied in, so nothing spills
    // out of the rectangle.
    const gdi::Rect visible{std::max(rect.left, bounds.left), std::max(rect.top, bounds.top),
                            std::min(rect.right, bounds.right), std::min(rect.bottom, bounds.bottom)};
    if (visible.width() <= 0 || visible.height() <= 0) return;
    gdi::TBitmap layer;
    layer.assignDevice(static_cast<int>(visible.width()), static_cast<int>(visible.height()));
    // The layer shows the visible part; the chart is laid out for the whole rectangle.
    const gdi::Rect shifted{rect.left - visible.left, rect.top - visible.top, rect.right - visible.left,
                            rect.bottom - visible.top};
    paint(layer.canvas(), shifted);
    canvas.copyRect(visible, layer.canvas(), {0, 0, layer.width(), layer.height()});
}

void TChart::paint(gdi::TCanvas& canvas, const gdi::Rect& rect) const {
    markBoxes_.clear();
    useBrush(canvas, color_);
    canvas.fillRect(rect);
    paintBevel(canvas, rect, bevelOuter_);
    const int bevel = bevelOuter_ == BevelStyle::None ? 0 : 1;
    gdi::Rect area = withMargins(inflated(rect, -bevel, -bevel), margins_);

    // Title and legend take their room first and are painted last, over
    // any mark that reaches them.
    gdi::Rect titleBox{};
    if (const int h = title_.height(canvas); h > 0 && h < area.height()) {
        titleBox = {area.left, area.top, area.right, area.top + h};
        area.top += h;
    }
    const std::vector<LegendEntry> entries = legendEntries();
    const gdi::Rect legendBox = legend_.place(canvas, area, entries);
    if (legendBox.width() > 0) area.right = legendBox.left - kLegendGap;
    if (area.width() > 0 && area.height() > 0) paintSeries(canvas, area);
    if (titleBox.height() > 0) title_.paint(canvas, titleBox);
    if (legendBox.width() > 0) legend_.paint(canvas, legendBox, entries);
}

void TChart::paintSeries(gdi::TCanvas& canvas, const gdi::Rect& area) const {

    std::vector<const TBarSeries*> bars;
    std::vector<const TPieSeries*> pies;
    for (const auto& s : series_) {
        if (s->kind() == TChartSeries::Kind::Bar)
            bars.push_back(static_cast<const TBarSeries*>(s.get()));
        else
            pies.push_back(static_cast<const TPieSeries*>(s.get()));
    }
    // The plot of the bars (or the empty plot of a chart without series),
    // then a cell for each pie, side by side.
    const bool plot = !bars.empty() || pies.empty();
    const std::int64_t cells = (plot ? 1 : 0) + static_cast<std::int64_t>(pies.size());
    auto cell = [&](std::int64_t i) {
        return gdi::Rect{static_cast<std::int32_t>(area.left + area.width() * i / cells), area.top,
                         static_cast<std::int32_t>(area.left + area.width() * (i + 1) / cells), area.bottom};
    };
    MarkPainter marks(canvas, area);
    std::int64_t next = 0;
    if (plot) {
        const PlotFrame frame(canvas, cell(next++), *this);
        if (!frame.empty()) {
            frame.paintWalls(canvas);
            frame.paintAxes(canvas);
            paintBars(canvas, frame, bars, marks, legend_.textStyle());
        }
    }
    for (const TPieSeries* pie : pies) paintPie(canvas, *pie, cell(next++), marks, view3D_, legend_.textStyle());
    markBoxes_ = marks.paint();
}

}  // namespace chartkit
