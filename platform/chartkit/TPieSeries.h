// A pie series: each point a slice whose angle is its share of the series
// total, coloured point by point. Slices run counter-clockwise from the
// rotation angle (0 = three o'clock).
#pragma once

#include "platform/chartkit/TChartSeries.h"

namespace chartkit {

class TPieSeries final : public TChartSeries {
public:
    TPieSeries() : TChartSeries(Kind::Pie, true) {}

    // Percent of the radius by which the biggest slice is pulled out; 0: none.
    int explodeBiggest() const { return explodeBiggest_; }
    void setExplodeBiggest(int percent) { explodeBiggest_ = percent; }

    // Degrees; a negative angle throws "Rotation Angle must be between 0 and
    // 359 degrees" and changes nothing; others are kept modulo 360.
    int rotationAngle() const { return rotationAngle_; }
    void setRotationAngle(int degrees);

    // A circle whatever the proportions of the area. Setting it sets it on
    // every pie series of the same chart.
    bool circled() const { return circled_; }
    void setCircled(bool on);

    // The index of the slice drawn pulled out, or -1 (no explosion, or no slices).
    int explodedIndex() const;

private:
    int explodeBiggest_ = 0;
    int rotationAngle_ = 0;
    bool circled_ = false;
};

}  // namespace chartkit
