// The Image object: bMP, GIF and JPEG files and byte arrays, the DIB dump, JPEG info, file icons.
#include "image/TImage.h"

#include <algorithm>
#include <optional>
#include <span>

#include "image/Dib.h"
#include "image/JpgInfo.h"
#include "platform/gdi/TJPEGImage.h"
#include "platform/gifkit/TGIFImage.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Error.h"
#include "platform/shell/FileIcon.h"
#include "platform/shell/SafeFile.h"

namespace {

// GIF: one frame holding a copy of the raster; a background colour, when
// given, is also the frame's transparent colour.
std::vector<std::uint8_t> gifOf(const gdi::TBitmap& raster, std::int32_t backgroundColor) {
    gifkit::TGIFImage gif;
    gif.add(raster);
    if (backgroundColor >= 0) {
        gif.setBackgroundColor(backgroundColor);
        gif.frames()[0].transparentColor = backgroundColor;
    }
    return gif.saveToBytes();
}

gdi::TBitmap pictureOfGif(std::span<const std::uint8_t> bytes) {
    gifkit::TGIFImage gif;
    gif.loadFromBytes(bytes);
    return std::move(gif.frames()[0].picture);
}

// JPEG: the encoder has checked the picture once it is made, before any file
// is created for it.
gdi::TJPEGEncoder jpegEncoder(const gdi::TBitmap& raster, std::int32_t quality) {
    // A JPEG holds at least one pixel: say so rather than pass the codec's number on.
    if (raster.width() <= 0 || raster.height() <= 0) throw ole::Error("No image");
    return gdi::TJPEGEncoder(raster, gdi::jpegQualityFrom(quality));
}

void setOut(VARIANT& out, const std::optional<std::int32_t>& value) {
    VariantClear(&out);
    if (value) ole::Variant(*value).detach(&out);
}

// The icon over the raster: opaque parts replace it, translucent parts blend
// with it, transparent parts leave it as it was.
void drawIcon(gdi::TBitmap& raster, const shell::FileIcon& icon) {
    const int w = std::min(icon.width, raster.width()), h = std::min(icon.height, raster.height());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
            const int a = p[3];
            if (a == 0) continue;
            gdi::TColor under = raster.pixel(x, y);
            auto mix = [&](int over, int shift) { return (over * a + ((under >> shift) & 0xFF) * (255 - a) + 127) / 255; };
            raster.setPixel(x, y, mix(p[0], 0) | (mix(p[1], 8) << 8) | (mix(p[2], 16) << 16));
        }
    }
}

}  // namespace

// GIF ------------------------------------------------------------------------

void TImage::saveGif(const std::string& FileName, std::int32_t BackgroundColor) {
    shell::writeFileAtomically(FileName, gifOf(raster_, BackgroundColor));
}

ole::Variant TImage::getGif(std::int32_t BackgroundColor) {
    return ole::makeByteArray(gifOf(raster_, BackgroundColor));
}

void TImage::loadGif(const std::string& FileName) { raster_ = pictureOfGif(shell::readWholeFile(FileName)); }

void TImage::setGif(VARIANT& GifData) { raster_ = pictureOfGif(ole::readByteArray(GifData)); }

// JPEG -----------------------------------------------------------------------

void TImage::saveJpg(const std::string& FileName, std::int32_t Quality) {
    gdi::TJPEGEncoder jpeg = jpegEncoder(raster_, Quality >= 0 ? Quality : jpegQuality);
    // The stream goes to the file as it is made. The kept leading segments
    // (through the EXIF block) stand in for the encoder's start-of-image marker.
    shell::writeFileAtomically(FileName, [&](std::FILE* f) {
        std::size_t skip = 0;
        if (!jpegHeader.empty()) {
            if (std::fwrite(jpegHeader.data(), 1, jpegHeader.size(), f) != jpegHeader.size())
                throw ole::Error("Stream write error");
            skip = 2;
        }
        jpeg.write([&](std::span<const std::uint8_t> bytes) {
            const std::size_t dropped = std::min(skip, bytes.size());
            skip -= dropped;
            bytes = bytes.subspan(dropped);
            return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        });
    });
}

ole::Variant TImage::getJpg(std::int32_t Quality) {
    std::vector<std::uint8_t> jpeg;
    jpegEncoder(raster_, Quality >= 0 ? Quality : jpegQuality).write([&](std::span<const std::uint8_t> bytes) {
        jpeg.insert(jpeg.end(), bytes.begin(), bytes.end());
        return true;
    });
    return ole::makeByteArray(jpeg);
}

void TImage::loadJpg(const std::string& FileName, bool LoadExif) {
    std::vector<std::uint8_t> data = shell::readWholeFile(FileName);
    jpegQuality = gdi::TJPEGImage::kDefaultQuality;
    gdi::TJPEGImage::decompress(data, raster_);
    jpegHeader.clear();
    if (LoadExif) {
        std::size_t n = image::exifHeaderLength(data);
        jpegHeader.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void TImage::setJpg(VARIANT& JpgData) {
    std::vector<std::uint8_t> data = ole::readByteArray(JpgData);
    jpegQuality = gdi::TJPEGImage::kDefaultQuality;
    gdi::TJPEGImage::decompress(data, raster_);
}

void TImage::loadJpgInfo(const std::string& FileName, VARIANT& Width, VARIANT& Height, VARIANT& Quality) {
    setOut(Width, std::nullopt);
    setOut(Height, std::nullopt);
    setOut(Quality, std::nullopt);
    image::JpgInfo info = image::loadJpgInfo(FileName);
    setOut(Width, info.width);
    setOut(Height, info.height);
    setOut(Quality, info.quality);
}

// Raw rows and icons ---------------------------------------------------------

ole::Variant TImage::getDIB() { return ole::makeByteArray(image::dibRows(raster_)); }

void TImage::loadFileIcon(const std::string& FileName, bool Large) {
    const int size = Large ? 32 : 16;
    resizeRaster(size, size);
    if (auto icon = shell::loadFileIcon(FileName, Large)) drawIcon(raster_, *icon);
}
