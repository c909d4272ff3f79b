// The Image object: drawing primitives and text.
#include "image/TImage.h"

#include "platform/ole/Error.h"

void TImage::arc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::chord(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::ellipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::fillRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::lineTo(std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::moveTo(std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::pie(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::polyGon(const VARIANT&) { throw ole::NotImplemented(); }
void TImage::polyLine(const VARIANT&) { throw ole::NotImplemented(); }
void TImage::polyBezier(const VARIANT&) { throw ole::NotImplemented(); }
void TImage::rectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::roundRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::textOut(std::int32_t, std::int32_t, const std::string&, std::int32_t) { throw ole::NotImplemented(); }
std::int32_t TImage::textWidth(const std::string&) { throw ole::NotImplemented(); }
std::int32_t TImage::textHeight(const std::string&) { throw ole::NotImplemented(); }
