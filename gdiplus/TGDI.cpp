/*
 * Holds one picture at a time, loaded from a file, stream, icon, EPS preview or another object,
 * and draws, clears or encodes it. The creating methods build a new bitmap first and pass it to
 * hold, which replaces the old one and registers a handle for it. Other objects reach the picture
 * through that handle, and drawGDI uses the same route in the other direction. Saving goes through
 * encoded, whose empty result means there is nothing to write. Some operations throw without a
 * picture, others return a status or do nothing.
 */
#include "gdiplus/TGDI.h"

#include <cstdio>
#include <optional>

#include "platform/imaging/GpGraphics.h"
#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/ImageHandles.h"
#include "platform/ole/Api.h"
#include "platform/ole/CallFailure.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Error.h"
#include "platform/shell/FileIcon.h"
#include "platform/shell/SafeFile.h"
#include "server/ImageRaster.h"

namespace {

using imaging::GpBitmap;

// The index of the last encoder whose MIME type equals `mime` exactly.
std::optional<std::size_t> findEncoderByMime(const std::string& mime) {
    std::optional<std::size_t> found;
    const auto& list = imaging::imageEncoders();
    // The loop runs on after a match, so a later encoder of the same type wins. The comparison is
    // case-sensitive.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ole::toUtf8(list[i].mimeType) == mime) found = i;
    return found;
}

// COLORREF 00BBGGRR to opaque ARGB.
std::uint32_t toArgb(std::int32_t color) {
    const auto c = std::uint32_t(color);
    // Red and blue change places: 0x000080FF becomes 0xFFFF8000. The top byte of the input is
    // dropped.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The JPEG quality parameter: none for a negative quality (the encoder's own).
std::vector<imaging::EncoderParameter> qualityParameter(std::int32_t quality) {
    if (quality < 0) return {};
    return {{imaging::EncoderQuality, imaging::EncoderParameterValueTypeLong, {std::uint32_t(quality)}}};
}

// A null argument gives a null pointer, which callers test; an object that is not a stream throws.
ole::ComPtr<IStream> streamOf(IUnknown* argument) {
    ole::ComPtr<IStream> stream;
    if (argument && FAILED(argument->QueryInterface(IID_IStream, stream.putVoid())))
        throw ole::Error("Interface not supported");
    return stream;
}

// From the stream's position to its end.
std::vector<std::uint8_t> readRest(IStream* stream) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
        // Bytes delivered by a failing read are still kept, and the count is capped so that a
        // stream reporting too much cannot push the copy past the chunk.
        bytes.insert(bytes.end(), chunk, chunk + std::min<ULONG>(got, sizeof chunk));
        // A short read is not taken as the end; only a failure or zero bytes stops the loop.
        if (FAILED(hr) || got == 0) break;
    }
    return bytes;
}

std::uint64_t positionOf(IStream* stream) {
    std::uint64_t at = 0;
    stream->Seek(0, STREAM_SEEK_CUR, &at);
    return at;
}

// The raster of an Image as a bitmap of the library, the pixels copied.
GpBitmap copyOfRaster(const gdi::TBitmap& raster) {
    GpBitmap picture;
    // Depths up to 8 bits become 8-bit indexed and 32 stays 32; anything else, such as 16, becomes
    // 24.
    if (imaging::createBitmap(raster.width(), raster.height(),
                              raster.bitsPerPixel() <= 8 ? imaging::PixelFormat8bppIndexed
                              : raster.bitsPerPixel() == 32 ? imaging::PixelFormat32bppRGB
                                                             : imaging::PixelFormat24bppRGB,
                              picture) != imaging::Ok)
        return picture;
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) picture.setPixel(x, y, toArgb(raster.pixel(x, y)));
    return picture;
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TGDI::TGDI() = default;

TGDI::~TGDI() {
    if (handle_) imaging::unregisterImage(handle_);
}

// Takes over the picture. The old handle is unregistered while its bitmap still exists, and both
// members are emptied before the allocation, so a throw there leaves no handle to a destroyed
// image.
void TGDI::hold(GpBitmap picture) {
    forgetLock();
    if (handle_) imaging::unregisterImage(handle_);
    handle_ = 0;
    image_.reset();
    properties_.clear();
    // The bitmap lives on the heap, so the address registered below stays the same until the next
    // hold.
    image_ = std::make_unique<GpBitmap>(std::move(picture));
    handle_ = imaging::registerImage(*image_);
}

GpBitmap& TGDI::held() {
    if (!image_) throw ole::Error("No image");
    return *image_;
}

void TGDI::createFromFile(const std::string& FileName) {
    GpBitmap picture;
    // The decoder's status is not examined: hold runs either way and the former picture is
    // replaced.
    imaging::decodeImageFile(FileName, picture);
    hold(std::move(picture));
}

void TGDI::createFromStream(IUnknown* Stream) {
    ole::ComPtr<IStream> stream = streamOf(Stream);
    GpBitmap picture;
    // With a null stream an empty bitmap is held, which is not the same as holding none: held()
    // then succeeds.
    if (stream) imaging::decodeImage(readRest(stream.get()), picture);
    hold(std::move(picture));
}

void TGDI::createFromImage(IImage* Image) {
    const gdi::TBitmap& raster = server::rasterOf(Image);
    hold(copyOfRaster(raster));
}

void TGDI::createFromFileIcon(const std::string& FileName, bool Large) {
    GpBitmap picture;
    if (auto icon = shell::loadFileIcon(FileName, Large);
        icon && imaging::createBitmap(icon->width, icon->height, imaging::PixelFormat32bppARGB, picture) == imaging::Ok) {
        // The icon's bytes are read as R, G, B, A in rows without padding and repacked as ARGB.
        const std::uint8_t* s = icon->rgba.data();
        for (int y = 0; y < icon->height; ++y)
            for (int x = 0; x < icon->width; ++x, s += 4)
                picture.setPixel(x, y, std::uint32_t(s[3]) << 24 | std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2]);
    }
    hold(std::move(picture));
}

std::int32_t TGDI::createFromEPSFile(const std::string& FileName) {
    std::unique_ptr<std::FILE, FileCloser> file(shell::openRegularFile(FileName));
    if (!file) throw ole::Error("Cannot open file " + FileName);
    std::uint8_t header[28] = {};
    std::fread(header, 1, sizeof header, file.get());
    const std::uint32_t offset = littleEndian32(header + 20);
    const std::uint32_t length = littleEndian32(header + 24);
    // A file shorter than the header leaves zeros in the buffer and usually ends here too. The
    // picture held before stays in place.
    if (offset == 0 || length == 0) return 0;
    // The preview must lie inside the file: a header that claims more is a
    // read error, found before any memory is set aside for it.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) throw ole::Error("Stream read error");
    const long size = std::ftell(file.get());
    // The sum is formed in 64 bits: an offset of 0xFFFFFFFF plus a length of 2 would wrap to 1 in
    // 32 bits and pass.
    if (size < 0 || std::uint64_t(offset) + length > std::uint64_t(size)) throw ole::Error("Stream read error");
    std::vector<std::uint8_t> preview(length);
    if (std::fseek(file.get(), long(offset), SEEK_SET) != 0 ||
        std::fread(preview.data(), 1, preview.size(), file.get()) != preview.size())
        throw ole::Error("Stream read error");
    file.reset();
    GpBitmap picture;
    imaging::decodeImage(preview, picture);
    hold(std::move(picture));
    return std::int32_t(length);
}

void TGDI::create(std::int32_t Width, std::int32_t Height) {
    GpBitmap picture;
    imaging::createBitmap(Width, Height, imaging::PixelFormat24bppRGB, picture);
    hold(std::move(picture));
}

void TGDI::clear(std::int32_t Color) {
    if (!image_) return;
    imaging::clearImage(*image_, Color == -1 ? 0xFFFFFFFFu : toArgb(Color));
}

std::int32_t TGDI::getWidth() { return held().width(); }
std::int32_t TGDI::getHeight() { return held().height(); }

// Without a picture the answer is 0, which drawGDI on the receiving side reads as "no image".
std::int32_t TGDI::getInternalGPBitmap() { return image_ ? handle_ : 0; }

void TGDI::setInternalGPBitmap(std::int32_t value) {
    // The image is copied: the object that handed it out may still release
    // its own, and the two never share pixels.
    GpBitmap picture = imaging::imageFromHandle(value);
    // The copy is complete before hold unregisters anything, so even this object's own handle can
    // be assigned.
    hold(std::move(picture));
}

std::int32_t TGDI::draw(IImage* Image, std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    gdi::TBitmap& raster = server::rasterOf(Image);
    // Only both values at -1 select the picture's own size; a single -1 is passed on as it is. In
    // this branch a missing picture throws, whereas with explicit sizes it returns a status.
    if (w == -1 && h == -1) {
        const GpBitmap& source = held();
        return imaging::drawImageRect(raster, source, X, Y, source.width(), source.height());
    }
    if (!image_) return imaging::InvalidParameter;
    return imaging::drawImageRect(raster, *image_, X, Y, w, h);
}

std::int32_t TGDI::drawGDI(IGDI* GDI, std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    if (!GDI) throw ole::Error("No GDI object given");
    std::int32_t handle = 0;
    // Clears any older error record, so the text raised below cannot come from an earlier failure.
    SetErrorInfo(0, nullptr);
    if (const HRESULT hr = GDI->get___GPBitmap(&handle); FAILED(hr)) throw ole::Error(ole::failureText(hr), hr);
    const bool ownSize = w == -1 && h == -1;
    if (handle == 0) {
        if (ownSize) throw ole::Error("No image");
        return imaging::InvalidParameter;
    }
    const GpBitmap& source = imaging::imageFromHandle(handle);
    if (!image_ || image_->empty()) return imaging::InvalidParameter;  // no drawing context on it
    // Handles resolve to the registered bitmap itself, so comparing addresses detects self-drawing
    // even through another reference to this object.
    if (&source == image_.get()) {  // drawing an image into itself works on a copy of it
        const GpBitmap copy = source;
        return imaging::drawImageRect(*image_, copy, X, Y, ownSize ? copy.width() : w, ownSize ? copy.height() : h);
    }
    return imaging::drawImageRect(*image_, source, X, Y, ownSize ? source.width() : w, ownSize ? source.height() : h);
}

std::vector<std::uint8_t> TGDI::encoded(const std::string& mime, std::span<const imaging::EncoderParameter> parameters) {
    // Comes before the encoder search, so a missing picture throws even for an unknown MIME type.
    // An unknown type or a failed encoding gives an empty result.
    const GpBitmap& image = held();
    std::vector<std::uint8_t> bytes;
    const auto encoder = findEncoderByMime(mime);
    if (!encoder) return bytes;
    if (imaging::encodeImage(image, imaging::imageEncoders()[*encoder].clsid, parameters, bytes) != imaging::Ok)
        bytes.clear();
    return bytes;
}

namespace {

// A save the library refuses writes nothing and reports nothing.
void saveQuietly(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Returning here keeps an existing file from being replaced by an empty one.
    if (bytes.empty()) return;
    try {
        shell::writeFileAtomically(path, bytes);
    } catch (const ole::Error&) {
    }
}

}  // namespace

void TGDI::saveJpgToFile(const std::string& FileName, std::int32_t Quality) {
    saveQuietly(FileName, encoded("image/jpeg", qualityParameter(Quality)));
}

void TGDI::saveToFile(const std::string& FileName, const std::string& ContentType) {
    saveQuietly(FileName, encoded(ContentType, {}));
}

std::int32_t TGDI::saveToStreamOf(IUnknown* Stream, const std::string& mime,
                                  std::span<const imaging::EncoderParameter> parameters) {
    ole::ComPtr<IStream> stream = streamOf(Stream);
    // Encoding precedes the null test, so a missing picture is reported even when no stream was
    // given.
    const std::vector<std::uint8_t> bytes = encoded(mime, parameters);
    if (!stream) return 0;
    // Must be read before writing: the result is the distance the position moved, not the count
    // Write reports. From 100 to 5100 gives 5000.
    const std::uint64_t before = positionOf(stream.get());
    if (!bytes.empty()) {
        ULONG written = 0;
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    }
    return std::int32_t(std::uint32_t(positionOf(stream.get()) - before));
}

std::int32_t TGDI::saveJpgToStream(IUnknown* Stream, std::int32_t Quality) {
    return saveToStreamOf(Stream, "image/jpeg", qualityParameter(Quality));
}

std::int32_t TGDI::saveToStream(IUnknown* Stream, const std::string& ContentType) {
    // The byte count is discarded here, unlike in saveJpgToStream; the result is 0 whatever was
    // written.
    saveToStreamOf(Stream, ContentType, {});
    return 0;
}
