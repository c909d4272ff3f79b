// The GDI object's pen, outlines and text: one pen whose colour, opacity and
// width the client sets, one font chosen with SetFont, text always in opaque
// black. Each member draws through a context made for that one call; the
// library's statuses are not reported.
#include <cstring>

#include "gdiplus/TGDI.h"
#include "platform/gdi/FontEngine.h"
#include "platform/imaging/GpGraphics.h"

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

std::uint32_t argbOf(std::uint8_t alpha, std::int32_t colorRef) {
    const auto c = std::uint32_t(colorRef);
    return std::uint32_t(alpha) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A context on the image, or none where nothing can be drawn (no image,
// the empty image, an indexed one).
std::unique_ptr<imaging::GpGraphics> contextOn(std::unique_ptr<imaging::GpBitmap>& image) {
    std::unique_ptr<imaging::GpGraphics> context;
    if (image) imaging::GpGraphics::fromImage(*image, context);
    return context;
}

}  // namespace

void TGDI::ensurePen() {
    if (pen_) return;
    penColor_ = 0;
    penAlpha_ = 255;
    pen_ = std::make_unique<imaging::GpPen>(imaging::GpPen{kOpaqueBlack, 1.0f});
}

std::int32_t TGDI::getPenColor() {
    ensurePen();
    return penColor_;
}

void TGDI::setPenColor(std::int32_t value) {
    ensurePen();
    penColor_ = value;
    pen_->argb = argbOf(penAlpha_, penColor_);
}

std::int32_t TGDI::getPenAlpha() {
    ensurePen();
    return penAlpha_;
}

void TGDI::setPenAlpha(std::int32_t value) {
    ensurePen();
    penAlpha_ = std::uint8_t(std::uint32_t(value) & 0xFF);
    pen_->argb = argbOf(penAlpha_, penColor_);
}

float TGDI::getPenWidth() {
    ensurePen();
    return pen_->width;
}

void TGDI::setPenWidth(float value) {
    ensurePen();
    pen_->width = value;
}

void TGDI::drawLine(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    auto context = contextOn(image_);
    ensurePen();
    if (context) context->drawLine(*pen_, X1, Y1, X2, Y2);
}

void TGDI::drawRectangle(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    auto context = contextOn(image_);
    ensurePen();
    if (context) context->drawRectangle(*pen_, X, Y, w, h);
}

void TGDI::drawEllipse(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    auto context = contextOn(image_);
    ensurePen();
    if (context) context->drawEllipse(*pen_, X, Y, w, h == -1 ? w : h);
}

void TGDI::setFont(const std::string& FamilyName, float Size, std::int32_t Style) {
    font_.reset();
    imaging::GpFontFamily family;
    if (imaging::createFontFamilyFromName(FamilyName, family) != imaging::Ok) family = imaging::genericSansSerif();
    if (imaging::GpFont::create(family, Size, Style, font_) != imaging::Ok)
        imaging::GpFont::create(imaging::genericSansSerif(), Size, Style, font_);
}

void TGDI::drawString(const std::string& Text, float X, float Y) {
    auto context = contextOn(image_);
    if (!context) return;
    // The text ends at its first zero character, as the library reads it.
    const std::string_view text(Text.data(), strnlen(Text.data(), Text.size()));
    context->drawString(gdi::decodeUtf8(text), font_.get(), X, Y, kOpaqueBlack);
}
