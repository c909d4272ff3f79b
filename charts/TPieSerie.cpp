/*
 * Passes each client call on to the linked chart series. Every method fetches the series anew
 * through the link, so none keeps it beyond its own call.
 */
#include "charts/TPieSerie.h"

std::int32_t TPieSerie::addPie(double Value, const std::string& Label_, std::int32_t Color) {
    return series_.get()->add(Value, Label_, Color);
}

std::int32_t TPieSerie::getCount() { return series_.get()->count(); }

// The count is read after the deletion, from the same fetched series: removing one of four points
// returns 3.
std::int32_t TPieSerie::delete_(std::int32_t Index) {
    const auto series = series_.get();
    series->deletePoint(Index);
    return series->count();
}

std::int32_t TPieSerie::getExplodeBiggest() { return series_.get()->explodeBiggest(); }
void TPieSerie::setExplodeBiggest(std::int32_t value) { series_.get()->setExplodeBiggest(value); }
std::int32_t TPieSerie::getRotationAngle() { return series_.get()->rotationAngle(); }
void TPieSerie::setRotationAngle(std::int32_t value) { series_.get()->setRotationAngle(value); }
void TPieSerie::clear() { series_.get()->clear(); }
bool TPieSerie::getCircled() { return series_.get()->circled(); }
void TPieSerie::setCircled(bool value) { series_.get()->setCircled(value); }
bool TPieSerie::getMarksVisible() { return series_.get()->marksVisible(); }
void TPieSerie::setMarksVisible(bool value) { series_.get()->setMarksVisible(value); }
std::string TPieSerie::getTitle() { return series_.get()->title(); }
void TPieSerie::setTitle(const std::string& value) { series_.get()->setTitle(value); }

// Styles travel as their low eight bits and come back the same way.
signed char TPieSerie::getMarksStyle() { return static_cast<signed char>(series_.get()->marksStyle()); }
// The two casts undo each other: -56 goes to the series as 200, and getMarksStyle turns 200 back
// into -56.
void TPieSerie::setMarksStyle(signed char value) { series_.get()->setMarksStyle(static_cast<std::uint8_t>(value)); }
