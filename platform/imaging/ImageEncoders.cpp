/*
 * Writes a GpBitmap as a BMP, JPEG, GIF, TIFF or PNG file in memory. encodeImage finds the codec
 * by its class id in the list from imageEncoders, uses the position found there to pick the format
 * from kFormats, runs that format's encoder and, if it succeeds, adds the image's property items
 * to the finished bytes. PNG and TIFF keep alpha when the pixel format has it; the other formats,
 * and images without alpha, pass each pixel through flatten. The image's resolution goes into
 * JPEG, PNG, BMP and TIFF files, each in the unit and byte order that format needs.
 */
#include "platform/imaging/ImageEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/JpegErrors.h"
#include "platform/gdi/TBitmap.h"
#include "platform/imaging/MemoryTiff.h"
#include "platform/imaging/PropertyItems.h"

namespace imaging {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The codec ids differ in their first field alone, so that is all a caller gives.
constexpr CLSID codecId(std::uint32_t first) {
    return {first, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

enum class Format { Bmp, Jpeg, Gif, Tiff, Png };

// Runs parallel to the list in imageEncoders: encodeImage uses one index for both, so an entry
// added, removed or moved in one must be changed alike in the other.
constexpr Format kFormats[] = {Format::Bmp, Format::Jpeg, Format::Gif, Format::Tiff, Format::Png};

std::uint8_t red(std::uint32_t p) { return std::uint8_t(p >> 16); }
std::uint8_t green(std::uint32_t p) { return std::uint8_t(p >> 8); }
std::uint8_t blue(std::uint32_t p) { return std::uint8_t(p); }
std::uint8_t alpha(std::uint32_t p) { return std::uint8_t(p >> 24); }

// Formats without alpha show a translucent pixel over black, as the library's
// encoders flatten it.
std::uint32_t flatten(std::uint32_t p) {
    // Scales each channel by alpha / 255, rounding down, and makes the result opaque: a red of 200
    // at alpha 128 becomes 200 * 128 / 255 = 100. A fully transparent pixel turns black.
    const unsigned a = alpha(p);
    if (a == 255) return p;
    return 0xFF000000u | ((red(p) * a / 255) << 16) | ((green(p) * a / 255) << 8) | (blue(p) * a / 255);
}

// ---- JPEG

struct JpegJob {
    jpeg_compress_struct info;
    gdi::JpegErrors errors;
    const GpBitmap* image;
    int quality;
    std::uint8_t* line;
    unsigned char* buffer;  // libjpeg's, grown with malloc
    unsigned long size;
    // The error handler is attached before jpeg_create_compress runs, because creation itself can
    // fail and already reports through it. The zeroed info also lets the destructor run when
    // creation never happened.
    JpegJob() : info{}, errors{}, image(nullptr), quality(0), line(nullptr), buffer(nullptr), size(0) {
        gdi::attachJpegErrors(errors, info);
    }
    ~JpegJob() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    JpegJob(const JpegJob&) = delete;
    JpegJob& operator=(const JpegJob&) = delete;
};

// Run as a stage by encodeJpeg. A libjpeg error can leave this function midway, so it owns nothing
// that needs a destructor: the row buffer belongs to encodeJpeg and comes in as a plain pointer.
void compressJpeg(void* context) {
    JpegJob& job = *static_cast<JpegJob*>(context);
    jpeg_compress_struct& info = job.info;
    const GpBitmap& image = *job.image;
    jpeg_create_compress(&info);
    // Must follow creation, which clears the struct and sets up its memory manager.
    gdi::limitJpegMemory(info);
    jpeg_mem_dest(&info, &job.buffer, &job.size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite quality and density,
    // so those two are set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job.quality, TRUE);
    // The image's resolution in the JFIF header, in dots per inch.
    info.density_unit = 1;
    // The fields hold 16 bits and a density of 0 is meaningless, hence the clamp: 96.4 is written
    // as 96, 0.2 as 1.
    info.X_density = UINT16(std::clamp(std::lround(image.horizontalResolution()), 1L, 65535L));
    info.Y_density = UINT16(std::clamp(std::lround(image.verticalResolution()), 1L, 65535L));
    jpeg_start_compress(&info, TRUE);
    std::uint8_t* line = job.line;
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        const std::uint32_t* src = image.row(int(info.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = flatten(src[x]);
            line[3 * x] = red(p);
            line[3 * x + 1] = green(p);
            line[3 * x + 2] = blue(p);
        }
        JSAMPROW rows[] = {line};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
}

Status encodeJpeg(const GpBitmap& image, int quality, Bytes& out) {
    std::vector<std::uint8_t> line(std::size_t(image.width()) * 3);
    JpegJob job;
    job.image = &image;
    job.quality = quality;
    job.line = line.data();
    if (gdi::runJpegStage(job.errors, compressJpeg, &job) != 0) return GenericError;
    // Copied, because the buffer is freed along with the job.
    out.assign(job.buffer, job.buffer + job.size);
    return Ok;
}

// The image's resolution in pixels per metre, as PNG and BMP files state it.
std::uint32_t pixelsPerMetre(float dpi) {
    // An inch is 0.0254 m: 96 dpi gives 3779.5, rounded to 3780. The upper limit is the largest
    // signed 32-bit value, so the result is also valid in the signed fields of a BMP header.
    return std::uint32_t(std::clamp(std::lround(dpi / 0.0254), 1L, 0x7FFFFFFFL));
}

// ---- PNG

// A pHYs chunk: the simplified writer has no place for it.
void addPngResolution(const GpBitmap& image, Bytes& file) {
    // Nine bytes: pixels per metre across, then down, each with its highest byte first, then the
    // unit. 96 dpi is 3780, stored as 00 00 0E C4.
    Bytes data;
    for (std::uint32_t v : {pixelsPerMetre(image.horizontalResolution()), pixelsPerMetre(image.verticalResolution())})
        for (int i = 3; i >= 0; --i) data.push_back(std::uint8_t(v >> (8 * i)));
    data.push_back(PNG_RESOLUTION_METER);
    addPngChunk(file, "pHYs", data);
}

Status encodePng(const GpBitmap& image, Bytes& out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width());
    png.height = png_uint_32(image.height());
    const bool withAlpha = hasAlpha(image.pixelFormat());
    png.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<std::uint8_t> rows;
    // With alpha the pixels go to libpng in place: 0xAARRGGBB lies in little-endian memory as B,
    // G, R, A, which is PNG_FORMAT_BGRA. The row stride of 0 passed below means tightly packed
    // rows, so the bitmap's rows must follow each other without gaps.
    const void* pixels = image.row(0);
    if (!withAlpha) {
        rows.resize(std::size_t(image.width()) * std::size_t(image.height()) * 3);
        std::uint8_t* d = rows.data();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x, d += 3) {
                const std::uint32_t p = flatten(image.pixel(x, y));
                d[0] = blue(p), d[1] = green(p), d[2] = red(p);
            }
        pixels = rows.data();
    }
    png_alloc_size_t size = 0;
    // Without a buffer the call only reports the size needed; the second call writes the file, and
    // out is then cut to the bytes written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr)) return GenericError;
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, nullptr)) return GenericError;
    out.resize(size);
    addPngResolution(image, out);
    return Ok;
}

// ---- BMP, 24 bits, through the raster's own writer

Status encodeBmp(const GpBitmap& image, Bytes& out) {
    gdi::TBitmap raster;
    raster.setPixelFormat(gdi::PixelFormat::Bits24);
    raster.setSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* d = raster.scanLine(y);
        const std::uint32_t* s = image.row(y);
        for (int x = 0; x < image.width(); ++x, d += 3) {
            const std::uint32_t p = flatten(s[x]);
            d[0] = blue(p), d[1] = green(p), d[2] = red(p);
        }
    }
    out = gdi::writeBmp(raster);
    // Pixels per metre across and down, in the 40-byte information header.
    if (out.size() >= 46 && out[14] == 40 && out[15] == 0 && out[16] == 0 && out[17] == 0) {
        const std::uint32_t across = pixelsPerMetre(image.horizontalResolution());
        const std::uint32_t down = pixelsPerMetre(image.verticalResolution());
        for (int i = 0; i < 4; ++i) {
            out[38 + i] = std::uint8_t(across >> (8 * i));
            out[42 + i] = std::uint8_t(down >> (8 * i));
        }
    }
    return Ok;
}

// ---- GIF: a 256-colour table made for the picture

int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    // The sink reaches giflib as its user pointer and must stay alive until EGifCloseFile, which
    // still writes the end of the file.
    auto* sink = static_cast<Bytes*>(gif->UserData);
    sink->insert(sink->end(), data, data + n);
    return n;
}

// A picture of at most 256 colours keeps them exactly; any other is reduced.
bool exactTable(const GpBitmap& image, std::vector<GifColorType>& table, std::vector<GifByteType>& indices) {
    // Maps each colour to its table index in order of first appearance: black, red, black yields
    // the indices 0, 1, 0. The caller sizes the table to 256 entries and the indices to one per
    // pixel.
    std::unordered_map<std::uint32_t, GifByteType> seen;
    std::size_t i = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, ++i) {
            const std::uint32_t p = flatten(image.pixel(x, y)) & 0xFFFFFF;
            auto [it, added] = seen.emplace(p, GifByteType(seen.size()));
            if (added) {
                // The 257th colour has its index wrapped to 0, so this return has to come before
                // the table is written. Table and indices are then half filled, and encodeGif has
                // the quantizer fill them anew.
                if (seen.size() > 256) return false;
                table[it->second] = {red(p), green(p), blue(p)};
            }
            indices[i] = it->second;
        }
    return true;
}

Status encodeGif(const GpBitmap& image, Bytes& out) {
    const std::size_t n = std::size_t(image.width()) * std::size_t(image.height());
    std::vector<GifByteType> indices(n);
    std::vector<GifColorType> table(256);
    if (!exactTable(image, table, indices)) {
        // The quantizer takes each channel as a separate plane, and writes both the reduced table
        // and an index for each pixel.
        std::vector<GifByteType> r(n), g(n), b(n);
        for (int y = 0, i = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x, ++i) {
                const std::uint32_t p = flatten(image.pixel(x, y));
                r[i] = red(p), g[i] = green(p), b[i] = blue(p);
            }
        int colours = 256;
        if (GifQuantizeBuffer(unsigned(image.width()), unsigned(image.height()), &colours, r.data(), g.data(),
                              b.data(), indices.data(), table.data()) != GIF_OK)
            return OutOfMemory;
    }
    Bytes sink;
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, gifWrite, &error);
    if (!gif) return OutOfMemory;
    // giflib wants a power of two as the colour count, so all 256 entries go in even for a picture
    // of few colours; the unused ones stay black.
    ColorMapObject* map = GifMakeMapObject(256, table.data());
    bool ok = map && EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(image.width()), image.width()) == GIF_OK;
    // The close stands before `&& ok` so that it runs even after a failed row, since it also
    // releases the encoder. The sink is complete only after it.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) return GenericError;
    out = std::move(sink);
    return Ok;
}

// ---- TIFF: RGB or RGBA, LZW, one strip per few rows

Status encodeTiff(const GpBitmap& image, Bytes& out) {
    Bytes sink;
    MemoryTiff file(sink);
    TIFF* tif = file.tiff();
    if (!tif) return GenericError;
    const bool withAlpha = hasAlpha(image.pixelFormat());
    const int channels = withAlpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, image.horizontalResolution());
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, image.verticalResolution());
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Announces the fourth sample as straight alpha, as the pixels hold it; otherwise a reader
    // could not tell what it means.
    if (withAlpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Asked for after width, depth and sample count are set, because libtiff derives the default
    // strip from the size of a row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> line(std::size_t(image.width()) * channels);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* d = line.data();
        for (int x = 0; x < image.width(); ++x, d += channels) {
            const std::uint32_t p = withAlpha ? image.pixel(x, y) : flatten(image.pixel(x, y));
            d[0] = red(p), d[1] = green(p), d[2] = blue(p);
            if (withAlpha) d[3] = alpha(p);
        }
        if (TIFFWriteScanline(tif, line.data(), std::uint32_t(y), 0) != 1) return GenericError;
    }
    // Closed before the sink is moved, as libtiff can still have strips and the directory to
    // write, and a failure there must count.
    if (!file.close()) return GenericError;
    out = std::move(sink);
    return Ok;
}

// The quality asked for, 75 when not given; -1 when a value is refused.
int jpegQuality(std::span<const EncoderParameter> parameters) {
    int quality = 75;
    // Parameters other than quality are ignored. If quality is given more than once the last value
    // wins, but one bad value refuses the whole list.
    for (const EncoderParameter& p : parameters) {
        if (!(p.guid == EncoderQuality)) continue;
        if (p.type != EncoderParameterValueTypeLong || p.values.size() != 1 || p.values[0] > 100) return -1;
        quality = int(p.values[0]);
    }
    return quality;
}

}  // namespace

const std::vector<ImageCodecInfo>& imageEncoders() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    // The order must match kFormats.
    static const std::vector<ImageCodecInfo> list = {
        {codecId(0x557CF400), u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp"},
        {codecId(0x557CF401), u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
        {codecId(0x557CF402), u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif"},
        {codecId(0x557CF405), u"Built-in TIFF Codec", u"TIFF", u"*.TIF;*.TIFF", u"image/tiff"},
        {codecId(0x557CF406), u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png"},
    };
    return list;
}

Status encodeImage(const GpBitmap& image, const CLSID& encoder, std::span<const EncoderParameter> parameters,
                   std::vector<std::uint8_t>& out) {
    out.clear();
    const auto& list = imageEncoders();
    std::size_t which = 0;
    while (which < list.size() && !(list[which].clsid == encoder)) ++which;
    // An unknown class id is reported before the image is looked at, so it wins over an empty
    // image.
    if (which == list.size()) return FileNotFound;
    if (image.empty()) return InvalidParameter;
    Status status = GenericError;
    try {
        switch (kFormats[which]) {
            case Format::Bmp: status = encodeBmp(image, out); break;
            case Format::Gif: status = encodeGif(image, out); break;
            case Format::Tiff: status = encodeTiff(image, out); break;
            case Format::Png: status = encodePng(image, out); break;
            case Format::Jpeg: {
                const int quality = jpegQuality(parameters);
                // Only JPEG looks at the parameters; a bad quality value has no effect on the
                // other formats.
                status = quality < 0 ? InvalidParameter : encodeJpeg(image, quality, out);
                break;
            }
        }
        // Works on the finished file, so it runs only after success. It stays inside the try block
        // because running out of memory here must also end in a status.
        if (status == Ok) addPropertyItems(image.propertyItems(), out);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return status;
}

}  // namespace imaging
