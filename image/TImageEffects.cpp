// The Image object: effect and Resize.
#include "image/TImage.h"

#include "platform/ole/Error.h"

void TImage::effect(const std::string&, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
void TImage::resize(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { throw ole::NotImplemented(); }
