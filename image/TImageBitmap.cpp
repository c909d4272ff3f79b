// The Image object: the BMP form, the raster's own file form, in files and
// byte arrays.
#include "image/TImage.h"

#include <cstdio>
#include <memory>

#include "platform/gdi/BmpCodec.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"

void TImage::saveBitmap(const std::string& FileName) {
    // An empty raster gives an empty file. The rows go from the raster to
    // the file through the stream's buffer: no copy of the whole file is made.
    const gdi::BmpWriter bmp(raster_);
    shell::writeFileAtomically(FileName, [&](std::FILE* f) {
        bmp.write([&](const std::uint8_t* p, std::size_t n) {
            if (std::fwrite(p, 1, n, f) != n) throw ole::Error("Stream write error");
        });
    });
}

void TImage::loadBitmap(const std::string& FileName) {
    std::FILE* f = shell::openRegularFile(FileName);
    if (!f) throw ole::Error("Cannot open file " + FileName);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    gdi::readBmpFile(raster_, ::fileno(f));
}

ole::Variant TImage::getBitmap() {
    return ole::makeByteArray(gdi::writeBmp(raster_));
}

void TImage::setBitmap(VARIANT& Bitmap) {
    gdi::readBmp(raster_, ole::readByteArray(Bitmap));
}
