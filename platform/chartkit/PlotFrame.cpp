/*
 * Turns a chart's axis ranges and an area in pixels into a plot rectangle with linear scales, and
 * draws the walls, grid and axes around it. The constructor does all the measuring, and its order
 * matters: the height of the plot decides the left ticks, their labels decide the left margin, and
 * only then is the width known for the bottom labels. The painting methods just read that result.
 * Walls and grid are drawn by one call and the axes by another. In 3-D the back wall is the front
 * rectangle shifted right and up by the depth.
 */
#include "platform/chartkit/PlotFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/chartkit/ChartDrawing.h"
#include "platform/chartkit/ChartFormat.h"
#include "platform/chartkit/TChart.h"

namespace chartkit {

namespace {

constexpr int kTick = 4;        // tick marks outside the axes
constexpr int kLabelGap = 3;    // between tick and label
constexpr int kTitleGap = 4;    // between labels and axis title
constexpr int kRightGap = 6;    // right of the plot, for the last bottom label
constexpr int kMarkRoom = 10;   // beyond the mark's text: its arm and frame
constexpr TColor kGridColor = 0x808080;
constexpr TColor kAxisColor = 0;
constexpr double kMinXLabelSpacing = 60;

// The double remainder also handles negative angles: -90 and 270 both reduce to 90 and count as
// upright. A slanted angle such as 45 counts as horizontal.
bool horizontalAngle(int degrees) { return ((degrees % 180) + 180) % 180 != 90; }

// Width and height of an axis title as drawn at its angle (0 when it has no caption).
gdi::Size titleExtent(gdi::TCanvas& canvas, const TChartAxis& axis) {
    if (axis.titleCaption().empty() || !axis.visible()) return {};
    // This font stays selected on return, which is why the constructor sets the labels' font again
    // before measuring tick labels.
    canvas.font() = axis.titleFont();
    const gdi::Size s = canvas.textExtent(axis.titleCaption());
    return horizontalAngle(axis.titleAngle()) ? s : gdi::Size{s.cy, s.cx};
}

bool marksAboveBars(const TChart& chart) {
    for (const auto& s : chart.seriesList())
        if (s->kind() == TChartSeries::Kind::Bar && s->marksVisible() && s->count() > 0) return true;
    return false;
}

}  // namespace

PlotFrame::PlotFrame(gdi::TCanvas& canvas, const gdi::Rect& area, const TChart& chart) : chart_(chart), area_(area) {
    const TChartAxis& left = chart.leftAxis();
    const TChartAxis& bottom = chart.bottomAxis();
    yMin_ = left.minimum();
    yMax_ = left.maximum();
    xMin_ = bottom.minimum();
    xMax_ = bottom.maximum();
    // A range of no length still needs a scale to be drawn on.
    if (yMin_ == yMax_) yMax_ = yMin_ + 1;
    // Widens to both sides, so a single bar at 3 gets the range 2.5 to 3.5 and stands in the
    // middle.
    if (xMin_ == xMax_) xMin_ -= 0.5, xMax_ += 0.5;

    canvas.font() = left.labelsFont();
    labelHeight_ = canvas.textHeight("0");
    const std::int64_t side = std::min(area.width(), area.height());
    // A percentage of the smaller side, at most a third of it, so a large setting can't use up the
    // plot. An area of 400 by 300 at 15 percent gives 45 pixels, with a limit of 100.
    depth_ = chart.view3D() ? static_cast<int>(std::clamp<std::int64_t>(side * chart.chart3DPercent() / 100, 0, side / 3))
                            : 0;
    // Marks need space beyond the bars' ends: above when the range reaches over zero, below when
    // it reaches under. A range set by hand keeps the full height.
    if (left.automatic() && marksAboveBars(chart)) {
        const int room = labelHeight_ + kMarkRoom;
        topPad_ = yMax_ > 0 ? room : 0;
        bottomPad_ = yMin_ < 0 ? room : 0;
    }

    // Rows: half a label above the top label, the depth, then the plot, then
    // the bottom axis' ticks, labels and title.
    int bottomReserve = bottom.visible() ? kTick + kLabelGap + labelHeight_ : 0;
    if (const gdi::Size t = titleExtent(canvas, bottom); t.cy > 0) bottomReserve += kTitleGap + t.cy;
    // The depth is added because the back wall rises that far above the front rectangle.
    const int top = area.top + labelHeight_ / 2 + 2 + depth_;
    const int bottomEdge = area.bottom - bottomReserve - 1;
    // The pads are left out of the length, since yPixel doesn't spread values over them either.
    yTicks_ = axisTicks(yMin_, yMax_, double(bottomEdge) - top - topPad_ - bottomPad_, labelHeight_ * 2.0);

    // Columns: the left axis' title, its labels and ticks, then the plot.
    int leftReserve = 0;
    if (left.visible()) {
        canvas.font() = left.labelsFont();
        int labelWidth = 0;
        for (double v : yTicks_.values)
            labelWidth = std::max(labelWidth, canvas.textWidth(formatValue(v, yTicks_.decimals)));
        // The widest label sets the margin: at 30 pixels it reserves 4 + 3 + 30 = 37, before any
        // title.
        leftReserve = kTick + kLabelGap + labelWidth;
        if (const gdi::Size t = titleExtent(canvas, left); t.cx > 0) leftReserve += kTitleGap + t.cx;
    }
    front_ = {area.left + leftReserve + 1, top, area.right - depth_ - kRightGap, bottomEdge};

    // The bottom axis names the bars of the first bar series that has any;
    // without bars it shows round numbers.
    for (const auto& s : chart.seriesList()) {
        // The first bar series with points settles the labels, and the return below skips the
        // round numbers even if none of its bars lies within the range.
        if (s->kind() != TChartSeries::Kind::Bar || s->count() == 0) continue;
        for (int i = 0; i < s->count(); ++i) {
            const SeriesPoint& p = s->point(i);
            if (std::isfinite(p.x) && showsX(p.x)) xLabels_.push_back({p.x, p.label.empty() ? formatValue(p.x) : p.label});
        }
        return;
    }
    const AxisTicks xTicks = axisTicks(xMin_, xMax_, double(front_.width()), kMinXLabelSpacing);
    for (double v : xTicks.values) xLabels_.push_back({v, formatValue(v, xTicks.decimals)});
}

// The range runs between the pads, not the rectangle's edges. With top 20, bottom 220, no pads and
// a range of 0 to 50, the value 25 lands at 120. Values outside the range aren't clamped and fall
// outside that span.
double PlotFrame::yPixel(double value) const {
    const double t = (value - yMin_) / (yMax_ - yMin_);
    const double bottom = double(front_.bottom) - bottomPad_;
    return bottom - t * (bottom - (double(front_.top) + topPad_));
}

double PlotFrame::xPixel(double x) const {
    return double(front_.left) + (x - xMin_) / (xMax_ - xMin_) * double(front_.width());
}

// The width of one unit of x: 600 pixels over a range of 0.5 to 4.5 give 150. The absolute value
// keeps it positive when the axis runs backwards.
double PlotFrame::slotPixels() const { return double(front_.width()) / std::fabs(xMax_ - xMin_); }

// Taking the smaller and larger end allows for a minimum above the maximum. NaN fails both
// comparisons and isn't shown.
bool PlotFrame::showsValue(double value) const {
    return value >= std::min(yMin_, yMax_) && value <= std::max(yMin_, yMax_);
}

bool PlotFrame::showsX(double x) const { return x >= std::min(xMin_, xMax_) && x <= std::max(xMin_, xMax_); }

// Takes in the back wall's offset up and to the right, plus one pixel for the lines drawn on the
// right and bottom edges.
gdi::Rect PlotFrame::clip() const {
    return {front_.left, front_.top - depth_, front_.right + depth_ + 1, front_.bottom + 1};
}

void PlotFrame::paintWalls(gdi::TCanvas& canvas) const {
    const gdi::Rect& f = front_;
    const int d = depth_;
    usePen(canvas, kAxisColor);
    useBrush(canvas, chart_.backWall().color);
    canvas.rectangle(f.left + d, f.top - d, f.right + d + 1, f.bottom - d + 1);
    // Without depth the left and bottom walls would have no area, so only the back wall is drawn.
    if (d > 0) {
        useBrush(canvas, chart_.leftWall().color);
        polygon(canvas, {{double(f.left), double(f.top)},
                         {double(f.left + d), double(f.top - d)},
                         {double(f.left + d), double(f.bottom - d)},
                         {double(f.left), double(f.bottom)}});
        useBrush(canvas, chart_.bottomWall().color);
        polygon(canvas, {{double(f.left), double(f.bottom)},
                         {double(f.left + d), double(f.bottom - d)},
                         {double(f.right + d), double(f.bottom - d)},
                         {double(f.right), double(f.bottom)}});
    }
    paintGrid(canvas);
}

void PlotFrame::paintGrid(gdi::TCanvas& canvas) const {
    const gdi::Rect& f = front_;
    const int d = depth_;
    usePen(canvas, kGridColor, 1, gdi::PenStyle::Dot);
    useNoBrush(canvas);
    if (chart_.leftAxis().gridVisible())
        for (double v : yTicks_.values) {
            const double y = std::round(yPixel(v));
            line(canvas, f.left + d + 1, y - d, f.right + d, y - d);
            // Joins the level line on the back wall to the front edge. For y 120, depth 20 and
            // left 50, it slants from (51, 119) to (70, 100), and the level line goes on from 71
            // at height 100.
            if (d > 0) line(canvas, f.left + 1, y - 1, f.left + d, y - d);
        }
    if (chart_.bottomAxis().gridVisible()) {
        // Thousands of bars put many labels on one column: their grid lines
        // are one line, drawn once (a repeat would paint the same pixels).
        double last = std::numeric_limits<double>::quiet_NaN();
        for (const XLabel& label : xLabels_) {
            const double x = std::round(xPixel(label.x));
            if (x == last) continue;
            last = x;
            line(canvas, x + d, f.top - d + 1, x + d, f.bottom - d);
            if (d > 0) line(canvas, x + 1, f.bottom - 1, x + d, f.bottom - d);
        }
    }
}

void PlotFrame::paintAxes(gdi::TCanvas& canvas) const {
    const gdi::Rect& f = front_;
    const TChartAxis& left = chart_.leftAxis();
    const TChartAxis& bottom = chart_.bottomAxis();
    useNoBrush(canvas);
    if (left.visible()) {
        usePen(canvas, kAxisColor);
        line(canvas, f.left, f.top, f.left, f.bottom + 1);
        canvas.font() = left.labelsFont();
        for (double v : yTicks_.values) {
            const int y = static_cast<int>(std::lround(yPixel(v)));
            usePen(canvas, kAxisColor);
            line(canvas, f.left - kTick, y, f.left, y);
            // Uses the same decimals as the constructor did when measuring, so the text fits the
            // margin reserved for it.
            const std::string text = formatValue(v, yTicks_.decimals);
            canvas.textOut(f.left - kTick - kLabelGap - canvas.textWidth(text), y - labelHeight_ / 2, text);
        }
        paintLeftTitle(canvas);
    }
    if (bottom.visible()) {
        usePen(canvas, kAxisColor);
        line(canvas, f.left, f.bottom, f.right + 1, f.bottom);
        canvas.font() = bottom.labelsFont();
        // Low enough that the first label passes the overlap test, while adding 3 to it can't
        // overflow.
        std::int64_t lastRight = INT64_MIN;
        for (const XLabel& label : xLabels_) {
            const int x = static_cast<int>(std::lround(xPixel(label.x)));
            usePen(canvas, kAxisColor);
            // Drawn before the overlap test, so a bar keeps its tick even when its label is left
            // out.
            line(canvas, x, f.bottom, x, f.bottom + kTick);
            const int width = canvas.textWidth(label.text);
            const int textLeft = x - width / 2;
            // Labels that would run into the one before are left out.
            if (textLeft <= lastRight + 3) continue;
            canvas.textOut(textLeft, f.bottom + kTick + kLabelGap, label.text);
            lastRight = textLeft + width;
        }
        paintBottomTitle(canvas);
    }
}

void PlotFrame::paintLeftTitle(gdi::TCanvas& canvas) const {
    const TChartAxis& axis = chart_.leftAxis();
    if (axis.titleCaption().empty()) return;
    canvas.font() = axis.titleFont();
    const gdi::Size s = canvas.textExtent(axis.titleCaption());
    const int middle = static_cast<int>((std::int64_t(front_.top) + front_.bottom) / 2);
    // Brings -90 to 270, so the comparisons below see one form of each angle. At 90 the text runs
    // upward: a caption 80 long about middle 120 starts at 160 and ends at 80.
    const int angle = ((axis.titleAngle() % 360) + 360) % 360;
    // The text turns about its top-left corner: place that corner so the
    // turned text sits at the left edge, centred on the axis.
    if (angle == 90)
        canvas.textOut(area_.left, middle + s.cx / 2, axis.titleCaption(), 90);
    else if (angle == 270)
        canvas.textOut(area_.left + s.cy, middle - s.cx / 2, axis.titleCaption(), 270);
    else
        canvas.textOut(area_.left, middle - s.cy / 2, axis.titleCaption(), angle);
}

void PlotFrame::paintBottomTitle(gdi::TCanvas& canvas) const {
    const TChartAxis& axis = chart_.bottomAxis();
    if (axis.titleCaption().empty()) return;
    canvas.font() = axis.titleFont();
    const gdi::Size s = canvas.textExtent(axis.titleCaption());
    const int centre = static_cast<int>((std::int64_t(front_.left) + front_.right) / 2);
    // Repeats the sum the constructor reserved below the plot; a change to either must be made in
    // both, or the title leaves its row.
    const int top = front_.bottom + kTick + kLabelGap + labelHeight_ + kTitleGap;
    canvas.textOut(centre - s.cx / 2, top, axis.titleCaption(), axis.titleAngle());
}

}  // namespace chartkit
