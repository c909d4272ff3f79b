/*
 * Setters of a bar series that check their input or reach beyond the series itself.
 */
#include "platform/chartkit/TBarSeries.h"

#include "platform/chartkit/TChart.h"
#include "platform/ole/Error.h"

namespace chartkit {

void TBarSeries::setBarWidthPercent(int percent) {
    if (percent < 1 || percent > 100) throw ole::Error("Bar Width Percent must be between 1 and 100");
    barWidthPercent_ = percent;
}

void TBarSeries::setSideMargins(bool on) {
    // Set directly first, since a series in no chart has no list to go through.
    sideMargins_ = on;
    if (TChart* chart = parentChart())
        for (const auto& s : chart->seriesList())
            if (s->kind() == Kind::Bar) static_cast<TBarSeries&>(*s).sideMargins_ = on;
}

}  // namespace chartkit
