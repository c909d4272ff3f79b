// The ChartX object: pie and bar charts drawn by the chart component into an
// Image of its own. The client styles the chart through the properties here,
// adds series (each handed out as a PieSerie or BarSerie object), sizes the
// Image and calls Draw. Every property reads and writes the chart component
// itself; the object keeps no copies.
//
// The chart owns its series: when the ChartX goes, so do they, and PieSerie
// and BarSerie objects still held by a client fail each call from then on.
// The Image lives as long as anyone holds it: the ChartX for its whole life,
// a client for as long as it likes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PixmoraImpl.h"
#include "platform/chartkit/TChart.h"
#include "server/AutoObject.h"

class TChartX final : public server::AutoObject<TChartX, IChartXImpl<TChartX>> {
public:
    TChartX();

    ole::ComPtr<IPieSerie> addPieSerie();
    ole::ComPtr<IBarSerie> addBarSerie();
    void draw();
    ole::ComPtr<IImage> getImage();

    bool getLegendVisible();
    void setLegendVisible(bool value);
    bool getView3d();
    void setView3d(bool value);
    std::int32_t getColor();
    void setColor(std::int32_t value);
    void zoom(double Percent);
    std::int32_t getBackColor();
    void setBackColor(std::int32_t value);
    std::int32_t getWallColor();
    void setWallColor(std::int32_t value);
    std::string getTitle();
    void setTitle(const std::string& value);
    bool getGridVisible();
    void setGridVisible(bool value);
    std::string getLeftTitle();
    void setLeftTitle(const std::string& value);
    std::string getBottomTitle();
    void setBottomTitle(const std::string& value);
    std::int32_t getLegendTextStyle();
    void setLegendTextStyle(std::int32_t value);
    void setMargins(std::int32_t MarginLeft, std::int32_t MarginRight, std::int32_t MarginTop,
                    std::int32_t MarginBottom);

    // The chart component, for the tests of what ChartX sets on it.
    chartkit::TChart& chart() { return *chart_; }

private:
    ole::ComPtr<IImage> image_;
    std::int32_t raster_ = 0;  // the Image's __Bitmap handle
    std::unique_ptr<chartkit::TChart> chart_;
};
