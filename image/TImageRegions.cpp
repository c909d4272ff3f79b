// The Image object: cut, paste, copy and crop; barcodes.
#include "image/TImage.h"

#include "platform/ole/Error.h"

ole::Variant TImage::copyRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::pasteRect(const VARIANT&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::copyRectTo(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::crop(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::drawEAN13(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::drawEAN128(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
