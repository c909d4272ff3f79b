// The BarSerie object: a client's handle on one bar series of a ChartX chart.
// Every member reads or writes the series itself; the object keeps nothing
// of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PixmoraImpl.h"
#include "charts/SeriesLink.h"
#include "platform/chartkit/TBarSeries.h"
#include "server/AutoObject.h"

class TBarSerie final : public server::AutoObject<TBarSerie, IBarSerieImpl<TBarSerie>> {
public:
    TBarSerie() = default;

    // Links the object to the series ChartX.AddBarSerie made for it.
    void attach(const std::shared_ptr<chartkit::TBarSeries>& series) { series_.attach(series); }

    std::int32_t addBar(double Value, const std::string& Label_, std::int32_t Color);
    std::int32_t getCount();
    void delete_(std::int32_t Index);
    void clear();
    bool getMarksVisible();
    void setMarksVisible(bool value);
    signed char getBarStyle();
    void setBarStyle(signed char value);
    std::string getTitle();
    void setTitle(const std::string& value);
    std::int32_t getColor();
    void setColor(std::int32_t value);
    signed char getMarksStyle();
    void setMarksStyle(signed char value);
    bool getBarSideMargins();
    void setBarSideMargins(bool value);
    std::int32_t getBarWidthPercent();
    void setBarWidthPercent(std::int32_t value);

private:
    charts::SeriesLink<chartkit::TBarSeries> series_{"BarSerie", "AddBarSerie"};
};
