// The Image object: bMP, GIF and JPEG files and byte arrays, the DIB dump, JPEG info, file icons.
#include "image/TImage.h"

#include "platform/ole/Error.h"

void TImage::saveBitmap(const std::string&) { throw ole::NotImplemented(); }
void TImage::saveGif(const std::string&, std::int32_t) { throw ole::NotImplemented(); }
void TImage::saveJpg(const std::string&, std::int32_t) { throw ole::NotImplemented(); }
void TImage::loadBitmap(const std::string&) { throw ole::NotImplemented(); }
void TImage::loadGif(const std::string&) { throw ole::NotImplemented(); }
void TImage::loadJpg(const std::string&, bool) { throw ole::NotImplemented(); }
ole::Variant TImage::getBitmap() { throw ole::NotImplemented(); }
ole::Variant TImage::getGif(std::int32_t) { throw ole::NotImplemented(); }
ole::Variant TImage::getJpg(std::int32_t) { throw ole::NotImplemented(); }
void TImage::setBitmap(VARIANT&) { throw ole::NotImplemented(); }
void TImage::setGif(VARIANT&) { throw ole::NotImplemented(); }
void TImage::setJpg(VARIANT&) { throw ole::NotImplemented(); }
ole::Variant TImage::getDIB() { throw ole::NotImplemented(); }
void TImage::loadJpgInfo(const std::string&, VARIANT&, VARIANT&, VARIANT&) { throw ole::NotImplemented(); }
void TImage::loadFileIcon(const std::string&, bool) { throw ole::NotImplemented(); }
