/*
 * Sets up an axis' fonts and title angle and answers for its range, which is worked out by the
 * chart anew on each call while automatic and read from the stored limits otherwise.
 */
#include "platform/chartkit/TChartAxis.h"

#include "platform/chartkit/TChart.h"

namespace chartkit {

namespace {

gdi::TFont chartFont(bool bold) {
    gdi::TFont font;
    font.setName("Arial");
    font.setSize(8);
    font.setColor(0);
    font.setStyle(bold ? gdi::fsBold : 0);
    return font;
}

}  // namespace

TChartAxis::TChartAxis(const TChart& chart, Position position)
    : chart_(chart),
      position_(position),
      titleAngle_(position == Position::Left ? 90 : position == Position::Right ? 270 : 0),
      titleFont_(chartFont(true)),
      labelsFont_(chartFont(false)) {}

// The stored limit survives automatic mode: setAutomatic(false) brings back the last one fixed, or
// 0.
double TChartAxis::minimum() const { return automatic_ ? chart_.automaticRange(position_).first : minimum_; }

double TChartAxis::maximum() const { return automatic_ ? chart_.automaticRange(position_).second : maximum_; }

void TChartAxis::setMinMax(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
}

}  // namespace chartkit
