#include "platform/imaging/ImageDecoders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/JpegErrors.h"
#include "platform/gdi/TBitmap.h"
#include "platform/imaging/IconDecoder.h"
#include "platform/imaging/MemoryTiff.h"
#include "platform/imaging/PropertyItems.h"

namespace imaging {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes b, std::initializer_list<std::uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

std::uint32_t argb(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A resolution a file states, taken as the image's own when it is a usable
// number of dots per inch; otherwise the image keeps the screen's.
void takeResolution(GpBitmap& image, double x, double y) {
    auto usable = [](double dpi) { return std::isfinite(dpi) && dpi >= 1 && dpi <= 1e6; };
    if (usable(x) && usable(y)) image.setResolution(float(x), float(y));
}

constexpr double kInchesPerMetre = 0.0254;

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// ---- JPEG

struct JpegJob {
    jpeg_decompress_struct info;
    gdi::JpegErrors errors;
    Bytes bytes;
    GpBitmap* out;
    std::uint8_t* line;
    JpegJob() : info{}, errors{}, out(nullptr), line(nullptr) { gdi::attachJpegErrors(errors, info); }
    ~JpegJob() { jpeg_destroy_decompress(&info); }
    JpegJob(const JpegJob&) = delete;
    JpegJob& operator=(const JpegJob&) = delete;
};

void readJpegHeader(void* context) {
    JpegJob& job = *static_cast<JpegJob*>(context);
    jpeg_decompress_struct& info = job.info;
    jpeg_create_decompress(&info);
    gdi::limitJpegMemory(info);
    jpeg_mem_src(&info, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.num_components == 4) info.out_color_space = JCS_CMYK;
    else if (info.num_components != 1) info.out_color_space = JCS_RGB;
}

void startJpeg(void* context) { jpeg_start_decompress(&static_cast<JpegJob*>(context)->info); }

void readJpegRows(void* context) {
    JpegJob& job = *static_cast<JpegJob*>(context);
    jpeg_decompress_struct& info = job.info;
    const int w = int(info.output_width);
    const int n = info.output_components;
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW rows[] = {job.line};
        jpeg_read_scanlines(&info, rows, 1);
        std::uint32_t* dst = job.out->row(y);
        const std::uint8_t* s = job.line;
        for (int x = 0; x < w; ++x, s += n) {
            if (n == 1)
                dst[x] = argb(s[0], s[0], s[0]);
            else if (n == 3)
                dst[x] = argb(s[0], s[1], s[2]);
            else {  // CMYK as Adobe writes it: stored inverted
                const unsigned k = s[3];
                dst[x] = argb(s[0] * k / 255, s[1] * k / 255, s[2] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
}

// `stated` tells whether the JFIF header gave the resolution.
Status decodeJpeg(Bytes bytes, GpBitmap& out, bool& stated) {
    JpegJob job;
    job.bytes = bytes;
    if (gdi::runJpegStage(job.errors, readJpegHeader, &job) != 0) return OutOfMemory;
    // Before libjpeg sizes its own buffers after the picture.
    if (!gdi::pictureFits(job.info.image_width, job.info.image_height)) return InvalidParameter;
    if (gdi::runJpegStage(job.errors, startJpeg, &job) != 0) return OutOfMemory;
    out = GpBitmap(int(job.info.output_width), int(job.info.output_height), PixelFormat24bppRGB);
    stated = job.info.saw_JFIF_marker && (job.info.density_unit == 1 || job.info.density_unit == 2);
    if (stated) {
        const double perInch = job.info.density_unit == 1 ? 1 : 2.54;
        takeResolution(out, job.info.X_density * perInch, job.info.Y_density * perInch);
    }
    std::vector<std::uint8_t> line(std::size_t(job.info.output_width) * std::size_t(job.info.output_components));
    job.out = &out;
    job.line = line.data();
    // A picture cut short keeps the rows read, as the library shows them.
    gdi::runJpegStage(job.errors, readJpegRows, &job);
    return Ok;
}

// ---- PNG

// Samples as stored: 16-bit samples scaled to 8 bits (v / 257, rounded) and
// no gamma applied, as the other readers of PNG files show them; palettes,
// small grey depths and transparency chunks expanded to 8-bit BGRA rows.
struct PngSource {
    Bytes bytes;
    std::size_t at = 0;
};

void pngRead(png_structp png, png_bytep into, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->bytes.size() - src->at) png_error(png, "truncated");
    std::memcpy(into, src->bytes.data() + src->at, n);
    src->at += n;
}

void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

struct PngShape {
    std::uint32_t width = 0, height = 0;
    bool alpha = false;
    double dpiX = 0, dpiY = 0;  // 0: not stated in pixels per metre
};

// Kept apart from the objects with destructors: libpng leaves by longjmp.
bool readPngHeader(png_structp png, png_infop info, PngShape& shape) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    shape.alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!shape.alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    shape.width = png_get_image_width(png, info);
    shape.height = png_get_image_height(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
        shape.dpiX = x * kInchesPerMetre, shape.dpiY = y * kInchesPerMetre;
    return png_get_rowbytes(png, info) == png_size_t(shape.width) * 4;
}

bool readPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

Status decodePng(Bytes bytes, GpBitmap& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png) return OutOfMemory;
    png_infop info = png_create_info_struct(png);
    struct Closer {
        png_structp* png;
        png_infop* info;
        ~Closer() { png_destroy_read_struct(png, info, nullptr); }
    } closer{&png, &info};
    if (!info) return OutOfMemory;
    PngSource src{bytes};
    png_set_read_fn(png, &src, pngRead);
    PngShape shape;
    if (!readPngHeader(png, info, shape)) return OutOfMemory;
    if (!gdi::pictureFits(shape.width, shape.height)) return InvalidParameter;
    GpBitmap bitmap(int(shape.width), int(shape.height), shape.alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
    std::vector<png_bytep> rows(shape.height);
    for (std::uint32_t y = 0; y < shape.height; ++y) rows[y] = reinterpret_cast<png_bytep>(bitmap.row(int(y)));
    if (!readPngRows(png, rows.data())) return OutOfMemory;
    takeResolution(bitmap, shape.dpiX, shape.dpiY);
    out = std::move(bitmap);
    return Ok;
}

// ---- GIF

struct GifSource {
    Bytes bytes;
    std::size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* into, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(std::size_t(n), src->bytes.size() - src->at);
    std::memcpy(into, src->bytes.data() + src->at, take);
    src->at += take;
    return int(take);
}

// The first image only (an animation's later frames are never shown), with
// the graphic control extension before it, read a row at a time into the
// logical screen: only the screen is held to the picture bounds and
// allocated. Rows a truncated file does not reach are left empty, as is the
// screen outside the image, so such a file still yields what it holds.
Status decodeGif(Bytes bytes, GpBitmap& out) {
    GifSource src{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &error);
    if (!gif) return OutOfMemory;
    struct Closer {
        GifFileType* g;
        ~Closer() { DGifCloseFile(g, nullptr); }
    } closer{gif};
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    bool control = false;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return OutOfMemory;
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) return OutOfMemory;  // the trailer before any image
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return OutOfMemory;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && !control)
            control = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return OutOfMemory;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR || !gdi::pictureFits(gif->SWidth, gif->SHeight)) return OutOfMemory;
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) return OutOfMemory;
    GpBitmap bitmap(gif->SWidth, gif->SHeight, PixelFormat8bppIndexed, 0);
    // Only the part of the image on the screen is shown.
    const int rows = std::min(d.Height, bitmap.height() - d.Top), columns = std::min(d.Width, bitmap.width() - d.Left);
    std::vector<GifPixelType> row(std::size_t(d.Width));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    bool ended = false;
    for (int pass = 0; pass < (d.Interlace ? 4 : 1) && !ended; ++pass)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height && !ended; y += d.Interlace ? kStep[pass] : 1) {
            if (!d.Interlace && y >= rows) break;  // the rest is off the screen
            ended = DGifGetLine(gif, row.data(), d.Width) == GIF_ERROR;
            for (int x = 0; x < columns && y < rows && !ended; ++x) {
                const int index = row[std::size_t(x)];
                if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                bitmap.setPixel(d.Left + x, d.Top + y, argb(c.Red, c.Green, c.Blue));
            }
        }
    out = std::move(bitmap);
    return Ok;
}

// ---- BMP, through the raster's own reader

Status decodeBmp(Bytes bytes, GpBitmap& out) {
    gdi::TBitmap raster;
    try {
        gdi::readBmp(raster, bytes, gdi::pictureFits);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return OutOfMemory;
    }
    if (raster.empty()) return OutOfMemory;
    GpBitmap bitmap(raster.width(), raster.height(),
                    raster.bitsPerPixel() <= 8 ? PixelFormat8bppIndexed : PixelFormat24bppRGB);
    // Pixels per metre across and down, in an information header of 40 bytes or more.
    if (bytes.size() >= 46 && littleEndian32(&bytes[14]) >= 40)
        takeResolution(bitmap, std::int32_t(littleEndian32(&bytes[38])) * kInchesPerMetre,
                       std::int32_t(littleEndian32(&bytes[42])) * kInchesPerMetre);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) {
            const std::uint32_t c = std::uint32_t(raster.pixel(x, y));
            bitmap.setPixel(x, y, argb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    out = std::move(bitmap);
    return Ok;
}

// ---- TIFF, first page

// libtiff's RGBA reader hands out associated alpha as stored and multiplies
// unassociated alpha into the colours; the library's pixels are straight
// ARGB. So an unassociated alpha is announced to the reader as associated
// (it then passes the colours through untouched, exactly), and a truly
// associated one is divided out afterwards.
enum class TiffAlpha { None, Straight, Premultiplied };

TiffAlpha prepareTiffAlpha(TIFF* tif) {
    std::uint16_t count = 0, *types = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types) || count == 0 || !types) return TiffAlpha::None;
    // The reader looks at the first extra sample only.
    if (types[0] == EXTRASAMPLE_ASSOCALPHA) return TiffAlpha::Premultiplied;
    if (types[0] != EXTRASAMPLE_UNASSALPHA) return TiffAlpha::None;
    std::vector<std::uint16_t> announced(types, types + count);
    announced[0] = EXTRASAMPLE_ASSOCALPHA;
    if (!TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, announced.data())) return TiffAlpha::Premultiplied;
    return TiffAlpha::Straight;
}

std::uint32_t unpremultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a == 0) return 0;
    auto divide = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
    return argb(divide(r), divide(g), divide(b), a);
}

// libtiff's picture reader decodes a strip or a tile whole before turning it
// into pixels, so a directory that claims thousands of samples per pixel
// makes that buffer hundreds of megabytes for a small picture. A picture is
// shown from at most four 64-bit samples and a few extra ones: 256 bits a
// pixel; and the buffer is held to the raster bound like any work buffer.
bool tiffBlockFits(TIFF* tif) {
    std::uint16_t samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (std::uint32_t(samples) * bits > 256) return false;
    return gdi::rasterFits(TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
}

Status decodeTiff(Bytes bytes, GpBitmap& out) {
    MemoryTiff file(bytes);
    TIFF* tif = file.tiff();
    if (!tif) return OutOfMemory;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!gdi::pictureFits(w, h) || !tiffBlockFits(tif)) return OutOfMemory;
    const TiffAlpha alpha = prepareTiffAlpha(tif);
    std::vector<std::uint32_t> abgr(std::size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, abgr.data(), ORIENTATION_TOPLEFT, 0)) return OutOfMemory;
    GpBitmap bitmap(int(w), int(h), alpha != TiffAlpha::None ? PixelFormat32bppARGB : PixelFormat24bppRGB);
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if ((unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        const double perInch = unit == RESUNIT_INCH ? 1 : 2.54;
        takeResolution(bitmap, x * perInch, y * perInch);
    }
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = abgr[std::size_t(y) * w + x];
            const unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
            bitmap.setPixel(int(x), int(y),
                            alpha == TiffAlpha::None       ? argb(r, g, b)
                            : alpha == TiffAlpha::Straight ? argb(r, g, b, TIFFGetA(p))
                                                           : unpremultiplied(r, g, b, TIFFGetA(p)));
        }
    out = std::move(bitmap);
    return Ok;
}

// ---- Icons: the chosen entry, a PNG file or a bitmap with its mask

Status decodeIcon(Bytes bytes, GpBitmap& out) {
    const auto entry = chooseIconEntry(bytes);
    if (!entry) return OutOfMemory;
    return entry->png ? decodePng(entry->bytes, out) : decodeIconBitmap(entry->bytes, out);
}

// A JPEG file without a JFIF density, as cameras write them, states its
// resolution in its EXIF items: XResolution and YResolution in the unit of
// ResolutionUnit (inches unless it says centimetres).
void takeExifResolution(GpBitmap& image) {
    auto rational = [&image](std::uint32_t id) {
        for (const PropertyItem& item : image.propertyItems())
            if (item.id == id && item.type == PropertyTagTypeRational && item.value.size() >= 8) {
                const std::uint32_t denominator = littleEndian32(&item.value[4]);
                return denominator == 0 ? 0.0 : double(littleEndian32(&item.value[0])) / denominator;
            }
        return 0.0;
    };
    double perInch = 1;
    for (const PropertyItem& item : image.propertyItems())
        if (item.id == 0x0128 && item.type == PropertyTagTypeShort && item.value.size() >= 2) {
            const int unit = item.value[0] | item.value[1] << 8;
            if (unit == 3) perInch = 2.54;
            else if (unit != 2) return;
        }
    takeResolution(image, rational(0x011A) * perInch, rational(0x011B) * perInch);
}

}  // namespace

Status decodeImage(std::span<const std::uint8_t> bytes, GpBitmap& out) {
    out = GpBitmap();
    GpBitmap picture;
    Status status = UnknownImageFormat;
    bool jfifResolution = true;
    try {
        if (startsWith(bytes, {0xFF, 0xD8, 0xFF}))
            status = decodeJpeg(bytes, picture, jfifResolution);
        else if (startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
            status = decodePng(bytes, picture);
        else if (startsWith(bytes, {'G', 'I', 'F', '8'}))
            status = decodeGif(bytes, picture);
        else if (startsWith(bytes, {'B', 'M'}))
            status = decodeBmp(bytes, picture);
        else if (startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42}))
            status = decodeTiff(bytes, picture);
        else if (startsWith(bytes, {0, 0, 1, 0}))
            status = decodeIcon(bytes, picture);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    if (status == Ok) picture.setPropertyItems(readPropertyItems(bytes));
    if (status == Ok && !jfifResolution) takeExifResolution(picture);
    if (status == Ok) out = std::move(picture);
    return status;
}

Status decodeImageFile(const std::string& path, GpBitmap& out) {
    out = GpBitmap();
    // Only a regular file is read, and only as much as a picture can hold: a
    // folder, a device or a pipe is a file the library cannot open.
    constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 31;
    if (path.empty() || path.find('\0') != std::string::npos) return FileNotFound;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileNotFound;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return FileNotFound;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileNotFound;
        if (n == 0) break;  // the file shrank while being read
        got += std::size_t(n);
    }
    bytes.resize(got);
    return decodeImage(bytes, out);
}

}  // namespace imaging
