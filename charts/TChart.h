// The Chart object: a simple point chart drawn straight into an Image object
// that the chart makes at its creation and keeps for its whole life. A
// horizontal and a vertical axis with evenly spaced labels and dotted grid
// lines, and polylines through data points with a round dot on each.
//
// The chart has no drawing state of its own beyond its margins, value ranges
// and dot size: every line and text takes the Image's current pen, brush and
// font, so a client styles the chart through the Image between calls. Nothing
// is buffered: each call draws at once, on the Image's size and content at
// that moment.
#pragma once

#include <cstdint>
#include <string>

#include "PixmoraImpl.h"
#include "charts/PlotLine.h"
#include "platform/gdi/TCanvas.h"
#include "server/AutoObject.h"

class TChart final : public server::AutoObject<TChart, IChartImpl<TChart>> {
public:
    TChart();

    ole::ComPtr<IImage> getImage();

    std::int32_t getMarginLeft();
    void setMarginLeft(std::int32_t value);
    std::int32_t getMarginTop();
    void setMarginTop(std::int32_t value);
    std::int32_t getMarginRight();
    void setMarginRight(std::int32_t value);
    std::int32_t getMarginBottom();
    void setMarginBottom(std::int32_t value);
    // Left, right, top, bottom: in this order.
    void setMargins(std::int32_t MarginLeft, std::int32_t MarginRight, std::int32_t MarginTop,
                    std::int32_t MarginBottom);

    std::int32_t getDotSize();
    void setDotSize(std::int32_t value);

    double getMinX();
    void setMinX(double value);
    double getMaxX();
    void setMaxX(double value);
    double getMinY();
    void setMinY(double value);
    double getMaxY();
    void setMaxY(double value);
    void setMinMax(double MinX, double MaxX, double MinY, double MaxY);

    // The horizontal axis, with the labels of the semicolon list evenly
    // spaced along it (turned to run downwards when Angle is set).
    void xLabels(const std::string& s, bool Angle);
    // The vertical axis, with the labels evenly spaced up it from the bottom.
    void yLabels(const std::string& s);
    // One polyline through the points x1;y1;x2;y2... of the semicolon list.
    void drawPoints(const std::string& s);

private:
    // Where the plot lies in the Image as it is now.
    struct Frame {
        std::int64_t left, top, right, axisRow;  // axes at `left` and `axisRow`
        std::int64_t width, height;              // of the plot area
    };
    Frame frame() const;

    void gridLine(charts::PlotPoint from, charts::PlotPoint to);
    void dot(charts::PlotPoint at);
    void turnedLabel(charts::PlotPoint at, const std::string& text);

    // Held for the chart's life; the raster behind it, and so the canvas, is
    // never replaced while the Image lives.
    ole::ComPtr<IImage> image_;
    gdi::TCanvas& canvas_;

    std::int32_t marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
    std::int32_t dotSize_ = 5;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};
