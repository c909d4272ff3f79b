// The Image object: tIFF files and the TIFF preview of EPS files.
#include "image/TImage.h"

#include "platform/ole/Error.h"

std::int32_t TImage::loadTiff(const std::string&) { throw ole::NotImplemented(); }
std::int32_t TImage::saveTiff(const std::string&, bool) { throw ole::NotImplemented(); }
std::int32_t TImage::loadEps(const std::string&) { throw ole::NotImplemented(); }
