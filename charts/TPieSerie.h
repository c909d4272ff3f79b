// The PieSerie object: a client's handle on one pie series of a ChartX chart.
// Every member reads or writes the series itself; the object keeps nothing
// of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PixmoraImpl.h"
#include "charts/SeriesLink.h"
#include "platform/chartkit/TPieSeries.h"
#include "server/AutoObject.h"

class TPieSerie final : public server::AutoObject<TPieSerie, IPieSerieImpl<TPieSerie>> {
public:
    TPieSerie() = default;

    // Links the object to the series ChartX.AddPieSerie made for it.
    void attach(const std::shared_ptr<chartkit::TPieSeries>& series) { series_.attach(series); }

    std::int32_t addPie(double Value, const std::string& Label_, std::int32_t Color);
    std::int32_t getCount();
    std::int32_t delete_(std::int32_t Index);
    std::int32_t getExplodeBiggest();
    void setExplodeBiggest(std::int32_t value);
    std::int32_t getRotationAngle();
    void setRotationAngle(std::int32_t value);
    void clear();
    bool getCircled();
    void setCircled(bool value);
    bool getMarksVisible();
    void setMarksVisible(bool value);
    std::string getTitle();
    void setTitle(const std::string& value);
    signed char getMarksStyle();
    void setMarksStyle(signed char value);

private:
    charts::SeriesLink<chartkit::TPieSeries> series_{"PieSerie", "AddPieSerie"};
};
