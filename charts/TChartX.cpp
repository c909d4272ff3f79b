/*
 * Joins a chart component to an Image and hands out wrapper objects for the series the chart
 * holds. Construction makes both and reads the raster handle that later ties them together. Adding
 * a series creates the wrapper a client will hold, puts a new series into the chart and links the
 * two. Property calls go straight to the component, and draw is the one place here that puts the
 * chart on the Image's canvas, so a client calls it after its styling and data are set.
 */
#include "charts/TChartX.h"

#include "charts/TBarSerie.h"
#include "charts/TPieSerie.h"
#include "platform/gdi/BitmapHandles.h"
#include "platform/ole/Error.h"
#include "server/NewObject.h"

namespace {

// A new object of the wrapper class, counted like any object a client holds.
template <class Wrapper, class Interface>
ole::ComPtr<Interface> newWrapper(Wrapper*& wrapper) {
    // The cast back to Wrapper relies on the object having just been made as one. The raw pointer
    // owns nothing: it is good only while the returned reference, or a copy of it, is held.
    ole::ComPtr<Interface> object = server::makeObject<Wrapper>().template as<Interface>();
    if (!object) throw ole::Error("Series object without its interface");
    wrapper = static_cast<Wrapper*>(object.get());
    return object;
}

}  // namespace

TChartX::TChartX()
    : image_(server::newObject<IImage>(CLSID_Image, "Image")), chart_(std::make_unique<chartkit::TChart>()) {
    // The Image's raster object lasts as long as the Image: its handle is read once.
    const HRESULT hr = image_->get___Bitmap(&raster_);
    // Throwing here ends the construction, so no ChartX exists with a raster handle that was never
    // read.
    if (FAILED(hr)) throw ole::Error("The Image's raster cannot be reached", hr);

    chart_->setBevelOuter(chartkit::BevelStyle::None);
    chart_->setColor(0xFFFFFF);
    chart_->title().setVisible(false);
    chart_->margins() = {.left = 0, .top = 1, .right = 1, .bottom = 0};
}

// Series ------------------------------------------------------------------------

ole::ComPtr<IPieSerie> TChartX::addPieSerie() {
    // The wrapper comes first: if it cannot be made, the exception leaves the chart without a
    // series nobody can reach. The same order holds in addBarSerie.
    TPieSerie* wrapper = nullptr;
    ole::ComPtr<IPieSerie> object = newWrapper<TPieSerie, IPieSerie>(wrapper);
    auto series = std::make_shared<chartkit::TPieSeries>();
    chart_->addSeries(series);
    series->setShowInLegend(true);
    wrapper->attach(series);
    return object;
}

ole::ComPtr<IBarSerie> TChartX::addBarSerie() {
    TBarSerie* wrapper = nullptr;
    ole::ComPtr<IBarSerie> object = newWrapper<TBarSerie, IBarSerie>(wrapper);
    auto series = std::make_shared<chartkit::TBarSeries>();
    chart_->addSeries(series);
    series->setShowInLegend(true);
    wrapper->attach(series);
    return object;
}

// Drawing and the Image ---------------------------------------------------------------

void TChartX::draw() {
    // The canvas and its clip rectangle are fetched on each call, so the chart is laid out for the
    // area the Image has at that moment.
    gdi::TCanvas& canvas = gdi::bitmapFromHandle(raster_).canvas();
    chart_->draw(canvas, canvas.clipRect());
}

ole::ComPtr<IImage> TChartX::getImage() { return image_; }

// Panel, legend and view --------------------------------------------------------------

bool TChartX::getLegendVisible() { return chart_->legend().visible(); }
void TChartX::setLegendVisible(bool value) { chart_->legend().setVisible(value); }
bool TChartX::getView3d() { return chart_->view3D(); }
void TChartX::setView3d(bool value) { chart_->setView3D(value); }
std::int32_t TChartX::getColor() { return chart_->color(); }
void TChartX::setColor(std::int32_t value) { chart_->setColor(value); }
std::int32_t TChartX::getBackColor() { return chart_->backWall().color; }
void TChartX::setBackColor(std::int32_t value) { chart_->backWall().color = value; }
std::int32_t TChartX::getWallColor() { return chart_->leftWall().color; }
void TChartX::setWallColor(std::int32_t value) { chart_->leftWall().color = value; }

// Only the low eight bits are a style.
std::int32_t TChartX::getLegendTextStyle() { return chart_->legend().textStyle(); }
// The cast drops the higher bits: 0x102 is stored as 2.
void TChartX::setLegendTextStyle(std::int32_t value) {
    chart_->legend().setTextStyle(static_cast<std::uint8_t>(value));
}

void TChartX::zoom(double Percent) { chart_->zoomPercent(Percent); }

// The chart keeps its margins whatever is asked here.
void TChartX::setMargins(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

// Titles ------------------------------------------------------------------------

std::string TChartX::getTitle() { return chart_->title().text(); }
void TChartX::setTitle(const std::string& value) {
    chart_->title().setText(value);
    // An empty text hides the title, as the constructor does at the start; a later non-empty one
    // shows it again.
    chart_->title().setVisible(!value.empty());
}

// The left axis answers for all four, which holds because setGridVisible gives them the same
// value.
bool TChartX::getGridVisible() { return chart_->leftAxis().gridVisible(); }
void TChartX::setGridVisible(bool value) {
    chart_->leftAxis().setGridVisible(value);
    chart_->bottomAxis().setGridVisible(value);
    chart_->rightAxis().setGridVisible(value);
    chart_->topAxis().setGridVisible(value);
}

std::string TChartX::getLeftTitle() { return chart_->leftAxis().titleCaption(); }
void TChartX::setLeftTitle(const std::string& value) {
    chart_->leftAxis().setTitleAngle(0);
    chart_->leftAxis().setTitleCaption(value);
}

std::string TChartX::getBottomTitle() { return chart_->bottomAxis().titleCaption(); }
void TChartX::setBottomTitle(const std::string& value) { chart_->bottomAxis().setTitleCaption(value); }
