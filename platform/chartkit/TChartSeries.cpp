/*
 * Holds a series' points and works out the colours and texts a chart shows for them. Adding,
 * deleting or clearing points marks the cached total as unknown; the next total() sums them again,
 * and percentOf, legendText and markText build on that sum. A point's colour is its own if set,
 * otherwise the palette's or the series'; in labelText a missing label gives way to the formatted
 * value.
 */
#include "platform/chartkit/TChartSeries.h"

#include <cmath>

#include "platform/chartkit/ChartFormat.h"
#include "platform/chartkit/ChartPalette.h"
#include "platform/chartkit/TChart.h"
#include "platform/ole/Error.h"

namespace chartkit {

// X is the count before the append and deletePoint renumbers nothing: with X 0, 1, 2 and the first
// point deleted, the next one added gets X 2 again.
int TChartSeries::add(double value, std::string label, TColor color) {
    const int index = count();
    points_.push_back({static_cast<double>(index), value, std::move(label), color});
    totalKnown_ = false;
    return index;
}

void TChartSeries::deletePoint(int index) {
    // Checked before erase, which has undefined behaviour for an iterator outside the vector.
    if (index < 0 || index >= count()) throw ole::Error("List index out of bounds (" + std::to_string(index) + ")");
    points_.erase(points_.begin() + index);
    totalKnown_ = false;
}

void TChartSeries::clear() {
    points_.clear();
    totalKnown_ = false;
}

TColor TChartSeries::displayColor() const {
    if (color_ != kAutoColor) return color_;
    // Not yet given a colour by a chart: the palette's colour of its place.
    return paletteColor(chart_ ? chart_->indexOf(*this) : 0);
}

TColor TChartSeries::pointColor(int index) const {
    const TColor own = point(index).color;
    if (own != kAutoColor) return own;
    return colorEachPoint_ ? paletteColor(static_cast<std::size_t>(index)) : displayColor();
}

double TChartSeries::total() const {
    if (!totalKnown_) {
        double sum = 0;
        // Values -30 and 70 total 100, so percentOf, which keeps the sign, gives -30 and 70.
        for (const SeriesPoint& p : points_) sum += std::fabs(p.y);
        total_ = sum;
        totalKnown_ = true;
    }
    return total_;
}

double TChartSeries::percentOf(int index) const {
    const double sum = total();
    // A zero sum returns before point() checks the index, so an empty series gives 0 whatever the
    // index.
    return sum == 0 ? 0.0 : point(index).y * 100.0 / sum;
}

std::string TChartSeries::labelText(int index) const {
    const SeriesPoint& p = point(index);
    return p.label.empty() ? formatValue(p.y) : p.label;
}

std::string TChartSeries::legendText(int index, std::uint8_t legendStyle) const {
    const SeriesPoint& p = point(index);
    const std::string value = formatValue(p.y), percent = formatPercent(percentOf(index));
    switch (legendStyle) {
        case ltsLeftValue: return p.label.empty() ? value : value + " " + p.label;
        case ltsRightValue: return p.label.empty() ? value : p.label + " " + value;
        case ltsLeftPercent: return p.label.empty() ? percent : percent + " " + p.label;
        case ltsRightPercent: return p.label.empty() ? percent : p.label + " " + percent;
        case ltsXValue: return formatValue(p.x);
        default: return labelText(index);
    }
}

std::string TChartSeries::markText(int index, std::uint8_t legendStyle) const {
    const SeriesPoint& p = point(index);
    // Only what the style shows is formatted: a chart asks this of every point.
    auto percent = [&] { return formatPercent(percentOf(index)); };
    auto ofTotal = [&] { return percent() + " of " + formatValue(total()); };
    // Marks that name the point fall back on its value where it has no label.
    switch (marksStyle_) {
        case smsValue: return formatValue(p.y);
        case smsPercent: return percent();
        case smsLabelPercent: return labelText(index) + " " + percent();
        // Tests the label itself: labelText would return the value for an empty one and show it
        // twice.
        case smsLabelValue: return p.label.empty() ? formatValue(p.y) : p.label + " " + formatValue(p.y);
        case smsLegend: return legendText(index, legendStyle);
        case smsPercentTotal: return ofTotal();
        case smsLabelPercentTotal: return labelText(index) + " " + ofTotal();
        case smsXValue: return formatValue(p.x);
        default: return labelText(index);
    }
}

}  // namespace chartkit
