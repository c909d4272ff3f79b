// The Image object: TIFF files and the TIFF preview of EPS files, through the
// system's own TIFF codec. The codec shows its own beeps and message boxes and
// gives the members' results (see tiff/TiffFile.h).
#include "image/TImage.h"

#include "platform/ole/Error.h"
#include "tiff/TiffFile.h"

std::int32_t TImage::loadTiff(const std::string& FileName) {
    return tiffcodec::loadTiff(FileName, raster());
}

std::int32_t TImage::saveTiff(const std::string& FileName, bool Compressing) {
    // The strip layout divides by the row size: an empty picture is refused first.
    if (raster().width() <= 0 || raster().height() <= 0) throw ole::Error("No image");
    return tiffcodec::saveTiff(raster(), FileName, Compressing);
}

std::int32_t TImage::loadEps(const std::string& FileName) {
    return tiffcodec::loadEps(FileName, raster());
}
