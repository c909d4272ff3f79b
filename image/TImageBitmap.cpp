// The Image object: the BMP form, the raster's own file form, in files and
// byte arrays.
#include "image/TImage.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/ole/ByteArray.h"
#include "platform/shell/SafeFile.h"

void TImage::saveBitmap(const std::string& FileName) {
    // An empty raster gives an empty file.
    shell::writeFileAtomically(FileName, gdi::writeBmp(raster_));
}

void TImage::loadBitmap(const std::string& FileName) {
    gdi::readBmp(raster_, shell::readWholeFile(FileName));
}

ole::Variant TImage::getBitmap() {
    return ole::makeByteArray(gdi::writeBmp(raster_));
}

void TImage::setBitmap(VARIANT& Bitmap) {
    gdi::readBmp(raster_, ole::readByteArray(Bitmap));
}
