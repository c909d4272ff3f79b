/*
 * Sets a pie's angle and circle setting, the latter across the chart's pies, and picks the slice
 * to pull out.
 */
#include "platform/chartkit/TPieSeries.h"

#include <cmath>

#include "platform/chartkit/TChart.h"
#include "platform/ole/Error.h"

namespace chartkit {

void TPieSeries::setRotationAngle(int degrees) {
    if (degrees < 0) throw ole::Error("Rotation Angle must be between 0 and 359 degrees");
    // 450 is kept as 90.
    rotationAngle_ = degrees % 360;
}

void TPieSeries::setCircled(bool on) {
    circled_ = on;
    if (TChart* chart = parentChart())
        for (const auto& s : chart->seriesList())
            if (s->kind() == Kind::Pie) static_cast<TPieSeries&>(*s).circled_ = on;
}

int TPieSeries::explodedIndex() const {
    if (explodeBiggest_ == 0 || count() == 0) return -1;
    int biggest = 0;
    // Strictly greater, so the first of equal values wins; signs count, so -50 loses to 10.
    for (int i = 1; i < count(); ++i)
        if (point(i).y > point(biggest).y) biggest = i;
    return biggest;
}

}  // namespace chartkit
