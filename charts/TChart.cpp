#include "charts/TChart.h"

#include <cstdio>

#include "charts/ChartMath.h"
#include "charts/FloatText.h"
#include "charts/SemicolonList.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/CallFailure.h"
#include "platform/ole/Error.h"
#include "server/ImageRaster.h"
#include "server/NewObject.h"

using charts::PlotPoint;

namespace {

// Lengths of the ticks and gaps around the axes, in pixels.
constexpr int kTick = 2;
constexpr int kYLabelGap = 4;
constexpr int kTurnedLabelGap = 4;
// Turned labels run downwards: a quarter turn clockwise.
constexpr std::int32_t kTurnedLabelDegree = 270;

// Counted as a client's object: a client may keep the chart's Image after
// releasing the chart, and the library must then stay loaded for it.
ole::ComPtr<IImage> makeImage() { return server::newObject<IImage>(CLSID_Image, "Image"); }

gdi::TCanvas& canvasOf(IImage* image) { return server::rasterOf(image).canvas(); }

// The pen's style or width changed for one line, and put back however the
// line ends.
class PenStyleFor {
public:
    PenStyleFor(gdi::TPen& pen, gdi::PenStyle style) : pen_(pen), kept_(pen.style()) { pen.setStyle(style); }
    ~PenStyleFor() { pen_.setStyle(kept_); }
    PenStyleFor(const PenStyleFor&) = delete;
    PenStyleFor& operator=(const PenStyleFor&) = delete;

private:
    gdi::TPen& pen_;
    gdi::PenStyle kept_;
};

class PenWidthFor {
public:
    PenWidthFor(gdi::TPen& pen, int width) : pen_(pen), kept_(pen.width()) { pen.setWidth(width); }
    ~PenWidthFor() { pen_.setWidth(kept_); }
    PenWidthFor(const PenWidthFor&) = delete;
    PenWidthFor& operator=(const PenWidthFor&) = delete;

private:
    gdi::TPen& pen_;
    int kept_;
};

// The spacing of n labels along a length, held as a single: one label
// divides by zero.
float spacing(std::int64_t length, std::size_t labels) {
    return charts::toSingle(charts::divide(length, static_cast<long double>(labels) - 1));
}

// Pixels per data unit along a length, held as a single: an empty range
// divides by zero.
float scale(std::int64_t length, double min, double max) {
    return charts::toSingle(charts::divide(length, charts::subtract(max, min)));
}

}  // namespace

TChart::TChart() : image_(makeImage()), canvas_(canvasOf(image_.get())) {}

ole::ComPtr<IImage> TChart::getImage() { return image_; }

// Margins, dot size and ranges: stored as given, unchecked ---------------------

std::int32_t TChart::getMarginLeft() { return marginLeft_; }
void TChart::setMarginLeft(std::int32_t value) { marginLeft_ = value; }
std::int32_t TChart::getMarginTop() { return marginTop_; }
void TChart::setMarginTop(std::int32_t value) { marginTop_ = value; }
std::int32_t TChart::getMarginRight() { return marginRight_; }
void TChart::setMarginRight(std::int32_t value) { marginRight_ = value; }
std::int32_t TChart::getMarginBottom() { return marginBottom_; }
void TChart::setMarginBottom(std::int32_t value) { marginBottom_ = value; }

void TChart::setMargins(std::int32_t MarginLeft, std::int32_t MarginRight, std::int32_t MarginTop,
                        std::int32_t MarginBottom) {
    marginLeft_ = MarginLeft;
    marginRight_ = MarginRight;
    marginTop_ = MarginTop;
    marginBottom_ = MarginBottom;
}

std::int32_t TChart::getDotSize() { return dotSize_; }
void TChart::setDotSize(std::int32_t value) { dotSize_ = value; }

double TChart::getMinX() { return minX_; }
void TChart::setMinX(double value) { minX_ = value; }
double TChart::getMaxX() { return maxX_; }
void TChart::setMaxX(double value) { maxX_ = value; }
double TChart::getMinY() { return minY_; }
void TChart::setMinY(double value) { minY_ = value; }
double TChart::getMaxY() { return maxY_; }
void TChart::setMaxY(double value) { maxY_ = value; }

void TChart::setMinMax(double MinX, double MaxX, double MinY, double MaxY) {
    minX_ = MinX;
    maxX_ = MaxX;
    minY_ = MinY;
    maxY_ = MaxY;
}

// Drawing ---------------------------------------------------------------------

TChart::Frame TChart::frame() const {
    const std::int64_t w = canvas_.bitmap().width(), h = canvas_.bitmap().height();
    return {
        .left = marginLeft_,
        .top = marginTop_,
        .right = w - marginRight_ - 1,
        .axisRow = h - marginBottom_ - 1,
        .width = w - marginLeft_ - marginRight_,
        .height = h - marginTop_ - marginBottom_,
    };
}

void TChart::gridLine(PlotPoint from, PlotPoint to) {
    PenStyleFor dotted(canvas_.pen(), gdi::PenStyle::Dot);
    charts::plotLine(canvas_, from, to);
}

// A line of no length with a pen DotSize wide: a round dot in the pen colour,
// none at all for a DotSize of 1 or less.
void TChart::dot(PlotPoint at) {
    PenWidthFor wide(canvas_.pen(), dotSize_);
    charts::plotLine(canvas_, at, at);
}

// Through the Image's own TextOut, which turns a copy of its font.
void TChart::turnedLabel(PlotPoint at, const std::string& text) {
    const gdi::Point p = charts::onSurface(at);
    const ole::Bstr bstr(text);
    SetErrorInfo(0, nullptr);
    ole::passOnFailure(image_->TextOut(p.x, p.y, bstr.get(), kTurnedLabelDegree), "Image");
}

void TChart::xLabels(const std::string& s, bool Angle) {
    const std::vector<std::string> labels = charts::splitSemicolonList(s);
    const Frame f = frame();
    charts::plotLine(canvas_, {f.left, f.axisRow}, {f.right, f.axisRow});
    const float step = spacing(f.width, labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        const std::int64_t x = charts::roundToPixel(static_cast<long double>(i) * step + f.left);
        charts::plotLine(canvas_, {x, f.axisRow + kTick}, {x, f.axisRow - kTick});
        if (Angle) {
            turnedLabel({x + canvas_.textHeight(label) / 2, f.axisRow + kTurnedLabelGap}, label);
        } else {
            // Hanging below the axis, centred on the tick.
            const gdi::Point at = charts::onSurface({x - canvas_.textWidth(label) / 2, f.axisRow + kTick});
            canvas_.textOut(at.x, at.y, label);
        }
        if (i > 0) gridLine({x, f.axisRow}, {x, f.top});
    }
}

void TChart::yLabels(const std::string& s) {
    const std::vector<std::string> labels = charts::splitSemicolonList(s);
    const Frame f = frame();
    charts::plotLine(canvas_, {f.left, f.top}, {f.left, f.axisRow});
    const float step = spacing(f.height, labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        const std::int64_t y = charts::roundToPixel(f.axisRow - static_cast<long double>(i) * step);
        charts::plotLine(canvas_, {f.left - kTick, y}, {f.left + kTick, y});
        // Right-aligned left of the axis, centred on the tick.
        const gdi::Point at = charts::onSurface(
            {f.left - canvas_.textWidth(label) - kYLabelGap, y - canvas_.textHeight(label) / 2});
        canvas_.textOut(at.x, at.y, label);
        if (i > 0) gridLine({f.left, y}, {f.right, y});
    }
}

void TChart::drawPoints(const std::string& s) {
    const std::vector<std::string> values = charts::splitSemicolonList(s);
    const Frame f = frame();
    // Both scales before anything is drawn: an empty range fails the call even without points.
    const float sx = scale(f.width, minX_, maxX_);
    const float sy = scale(f.height, minY_, maxY_);
    PlotPoint previous;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const long double x = charts::readFloat(values[i]), y = charts::readFloat(values[i + 1]);
        const PlotPoint p{charts::roundToPixel(charts::subtract(x, minX_) * sx + f.left),
                          charts::roundToPixel(f.axisRow - charts::subtract(y, minY_) * sy)};
        if (i == 0)
            canvas_.setPenPos(charts::onSurface(p));
        else
            charts::plotLine(canvas_, previous, p);
        dot(p);
        previous = p;
    }
}
