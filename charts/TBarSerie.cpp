#include "charts/TBarSerie.h"

std::int32_t TBarSerie::addBar(double Value, const std::string& Label_, std::int32_t Color) {
    return series_.get()->add(Value, Label_, Color);
}

std::int32_t TBarSerie::getCount() { return series_.get()->count(); }
void TBarSerie::delete_(std::int32_t Index) { series_.get()->deletePoint(Index); }
void TBarSerie::clear() { series_.get()->clear(); }
bool TBarSerie::getMarksVisible() { return series_.get()->marksVisible(); }
void TBarSerie::setMarksVisible(bool value) { series_.get()->setMarksVisible(value); }
std::string TBarSerie::getTitle() { return series_.get()->title(); }
void TBarSerie::setTitle(const std::string& value) { series_.get()->setTitle(value); }
std::int32_t TBarSerie::getColor() { return series_.get()->seriesColor(); }

// Points are coloured by the series from now on; a negative value changes
// nothing else, so -1 only switches colouring point by point off.
void TBarSerie::setColor(std::int32_t value) {
    const auto series = series_.get();
    series->setColorEachPoint(false);
    if (value >= 0) series->setSeriesColor(value);
}

bool TBarSerie::getBarSideMargins() { return series_.get()->sideMargins(); }
void TBarSerie::setBarSideMargins(bool value) { series_.get()->setSideMargins(value); }
std::int32_t TBarSerie::getBarWidthPercent() { return series_.get()->barWidthPercent(); }
void TBarSerie::setBarWidthPercent(std::int32_t value) { series_.get()->setBarWidthPercent(value); }

// Styles travel as their low eight bits and come back the same way.
signed char TBarSerie::getBarStyle() { return static_cast<signed char>(series_.get()->barStyle()); }
void TBarSerie::setBarStyle(signed char value) { series_.get()->setBarStyle(static_cast<std::uint8_t>(value)); }
signed char TBarSerie::getMarksStyle() { return static_cast<signed char>(series_.get()->marksStyle()); }
void TBarSerie::setMarksStyle(signed char value) { series_.get()->setMarksStyle(static_cast<std::uint8_t>(value)); }
