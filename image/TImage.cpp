// The Image object: creation and the properties that read and change its
// raster and drawing surface.
#include "image/TImage.h"

#include "platform/gdi/BitmapHandles.h"
#include "platform/ole/Error.h"

namespace {

// Style numbers reduce modulo the size of their list; a negative number has
// no meaning in any list, and is refused rather than guessed at.
std::int32_t reduce(std::int32_t value, std::int32_t modulus, const char* what) {
    if (value < 0) throw ole::Error(std::string("Invalid ") + what + " " + std::to_string(value));
    return value % modulus;
}

}  // namespace

TImage::TImage() : handle_(gdi::registerBitmap(raster_)) {
    raster_.canvas();  // the drawing surface exists from the start, with its defaults
}

TImage::~TImage() {
    gdi::unregisterBitmap(handle_);
}

// Font ---------------------------------------------------------------------

std::int32_t TImage::getFontColor() { return canvas().font().color(); }
void TImage::setFontColor(std::int32_t value) { canvas().font().setColor(value); }
std::string TImage::getFontName() { return canvas().font().name(); }
void TImage::setFontName(const std::string& value) { canvas().font().setName(value); }
std::int32_t TImage::getFontSize() { return canvas().font().size(); }
void TImage::setFontSize(std::int32_t value) { canvas().font().setSize(value); }
std::int32_t TImage::getFontStyle() { return canvas().font().style(); }
void TImage::setFontStyle(std::int32_t value) { canvas().font().setStyle(reduce(value, 16, "font style")); }

// Brush and pen --------------------------------------------------------------

std::int32_t TImage::getBrushColor() { return canvas().brush().color(); }
void TImage::setBrushColor(std::int32_t value) { canvas().brush().setColor(value); }
std::int32_t TImage::getBrushStyle() { return static_cast<std::int32_t>(canvas().brush().style()); }
void TImage::setBrushStyle(std::int32_t value) {
    canvas().brush().setStyle(static_cast<gdi::BrushStyle>(reduce(value, 8, "brush style")));
}
std::int32_t TImage::getPenColor() { return canvas().pen().color(); }
void TImage::setPenColor(std::int32_t value) { canvas().pen().setColor(value); }
std::int32_t TImage::getPenMode() { return static_cast<std::int32_t>(canvas().pen().mode()); }
void TImage::setPenMode(std::int32_t value) {
    canvas().pen().setMode(static_cast<gdi::PenMode>(reduce(value, 16, "pen mode")));
}
std::int32_t TImage::getPenStyle() { return static_cast<std::int32_t>(canvas().pen().style()); }
void TImage::setPenStyle(std::int32_t value) {
    std::int32_t style = reduce(value, 8, "pen style");
    // Seven styles exist; the eighth value of the reduction names none of them.
    if (style > static_cast<std::int32_t>(gdi::PenStyle::InsideFrame))
        throw ole::Error("Invalid pen style " + std::to_string(value));
    canvas().pen().setStyle(static_cast<gdi::PenStyle>(style));
}
std::int32_t TImage::getPenWidth() { return canvas().pen().width(); }
void TImage::setPenWidth(std::int32_t value) { canvas().pen().setWidth(value); }

// Size and pen position --------------------------------------------------------

void TImage::resizeRaster(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        throw ole::Error("Invalid image size " + std::to_string(width) + " x " + std::to_string(height));
    const int oldWidth = raster_.width(), oldHeight = raster_.height();
    if (width == oldWidth && height == oldHeight) return;
    raster_.setSize(width, height);  // keeps the top-left picture; fails leaving it as it was
    // New area takes the brush, exactly as filling the whole new raster
    // before copying the old picture onto it would.
    gdi::TCanvas& c = canvas();
    if (width > oldWidth) c.fillRect({oldWidth, 0, width, height});
    if (height > oldHeight) c.fillRect({0, oldHeight, std::min(width, oldWidth), height});
}

std::int32_t TImage::getWidth() { return raster_.width(); }
void TImage::setWidth(std::int32_t value) { resizeRaster(value, raster_.height()); }
std::int32_t TImage::getHeight() { return raster_.height(); }
void TImage::setHeight(std::int32_t value) { resizeRaster(raster_.width(), value); }

std::int32_t TImage::getX() { return canvas().penPos().x; }
void TImage::setX(std::int32_t value) { canvas().setPenPos({value, canvas().penPos().y}); }
std::int32_t TImage::getY() { return canvas().penPos().y; }
void TImage::setY(std::int32_t value) { canvas().setPenPos({canvas().penPos().x, value}); }

// Pixels and formats -----------------------------------------------------------

std::int32_t TImage::getPixel(std::int32_t x, std::int32_t y) { return raster_.pixel(x, y); }
void TImage::setPixel(std::int32_t x, std::int32_t y, std::int32_t color) { raster_.setPixel(x, y, color); }

bool TImage::getMonochrome() { return raster_.monochrome(); }
void TImage::setMonochrome(bool value) {
    raster_.setMonochrome(value, canvas().brush().color(), canvas().font().color());
}

std::int32_t TImage::getPixelFormat() {
    return static_cast<std::int32_t>(raster_.pixelFormat());
}
void TImage::setPixelFormat(std::int32_t value) {
    if (value < 0) throw ole::Error("Invalid pixel format");
    raster_.setPixelFormat(static_cast<gdi::PixelFormat>(value % 9));
}

std::int32_t TImage::getInternalBitmap() { return handle_; }
