#include "platform/gdi/TJPEGImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/JpegErrors.h"
#include "platform/ole/Error.h"

namespace gdi {

// libjpeg's failures come back from each stage as its message number
// (platform/gdi/JpegErrors.h); the C++ side throws the system's own report of
// it once the stage returned.
// Data that ends before the picture does is an error: libjpeg warns that the
// data segment ended while it still needed bits (it would fill the rest with
// grey), or, while the headers and a progressive file's scans are read, that
// the file ended.
namespace {

// ---- compression into a growing malloc'd buffer ----

struct MemoryDestination {
    jpeg_destination_mgr pub;  // first
    JOCTET* buffer;
    std::size_t capacity;
    std::size_t size;
};

void initDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    dest->buffer = static_cast<JOCTET*>(std::malloc(dest->capacity));
    if (!dest->buffer) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean growDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    std::size_t bigger = dest->capacity * 2;
    auto* grown = static_cast<JOCTET*>(std::realloc(dest->buffer, bigger));
    if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    dest->buffer = grown;
    dest->pub.next_output_byte = grown + dest->capacity;
    dest->pub.free_in_buffer = bigger - dest->capacity;
    dest->capacity = bigger;
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

struct CompressJob {
    int width, height, components;
    J_COLOR_SPACE space;
    int quality;
    JSAMPROW* rows;
};

struct Compressor {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    MemoryDestination dest{};
    const CompressJob* job = nullptr;
    Compressor() { attachJpegErrors(errors, info); }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(dest.buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

void compressAll(void* context) {
    auto* c = static_cast<Compressor*>(context);
    const CompressJob* job = c->job;
    jpeg_create_compress(&c->info);
    limitJpegMemory(c->info);
    c->dest.pub.init_destination = initDestination;
    c->dest.pub.empty_output_buffer = growDestination;
    c->dest.pub.term_destination = termDestination;
    c->dest.capacity = 65536;
    c->info.dest = &c->dest.pub;
    c->info.image_width = static_cast<JDIMENSION>(job->width);
    c->info.image_height = static_cast<JDIMENSION>(job->height);
    c->info.input_components = job->components;
    c->info.in_color_space = job->space;
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, job->quality, TRUE);
    jpeg_start_compress(&c->info, TRUE);
    while (c->info.next_scanline < c->info.image_height)
        jpeg_write_scanlines(&c->info, job->rows + c->info.next_scanline, c->info.image_height - c->info.next_scanline);
    jpeg_finish_compress(&c->info);
}

// ---- decompression ----

struct Decompressor {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    JSAMPROW* rows = nullptr;  // the rows the next read fills
    JDIMENSION count = 0;
    Decompressor() {
        attachJpegErrors(errors, info);
        errors.markerIsFatal = true;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Reads the header and picks the output form.
void readHeader(void* context) {
    auto* d = static_cast<Decompressor*>(context);
    d->errors.eofIsFatal = true;
    jpeg_create_decompress(&d->info);
    limitJpegMemory(d->info);
    jpeg_mem_src(&d->info, d->data, static_cast<unsigned long>(d->size));
    jpeg_read_header(&d->info, TRUE);
    switch (d->info.jpeg_color_space) {
        case JCS_GRAYSCALE: d->info.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: d->info.out_color_space = JCS_CMYK; break;
        default: d->info.out_color_space = JCS_EXT_BGR; break;
    }
}

// Starts decoding: a progressive picture is read whole into libjpeg's own
// buffers here.
void startDecoding(void* context) { jpeg_start_decompress(&static_cast<Decompressor*>(context)->info); }

// Reads the next count rows into rows[0 .. count).
void readRows(void* context) {
    auto* d = static_cast<Decompressor*>(context);
    // Reading ahead for the last rows may meet the end of a file that lacks
    // only its end marker; a real shortage shows as the data segment ending.
    d->errors.eofIsFatal = false;
    JDIMENSION done = 0;
    while (done < d->count) {
        JDIMENSION n = jpeg_read_scanlines(&d->info, d->rows + done, d->count - done);
        if (n == 0) ERREXIT(&d->info, JERR_INPUT_EOF);
        done += n;
    }
}

// The picture is complete: what follows it may end early without harm.
void finishDecoding(void* context) { jpeg_finish_decompress(&static_cast<Decompressor*>(context)->info); }

void check(int code) {
    if (code != 0) throwJpegFailure(code);
}

std::vector<RGBQuad> greyPalette() {
    std::vector<RGBQuad> p(256);
    for (int i = 0; i < 256; ++i) p[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    return p;
}

// CMYK rows as libjpeg gives them; Adobe's files store the inks inverted.
void cmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        bgr[0] = static_cast<std::uint8_t>(y * k / 255);
        bgr[1] = static_cast<std::uint8_t>(m * k / 255);
        bgr[2] = static_cast<std::uint8_t>(c * k / 255);
    }
}

}  // namespace

int jpegQualityFrom(std::int32_t value) { return std::clamp(static_cast<int>(value & 0xFF), 1, 100); }

void TJPEGImage::setCompressionQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

std::vector<std::uint8_t> TJPEGImage::compress(const TBitmap& picture) const {
    // 24-bit and plain 32-bit rows go to libjpeg as they are; any other form
    // is first turned into 24-bit colour.
    const TBitmap* source = &picture;
    TBitmap converted;
    const int bpp = picture.bitsPerPixel();
    const bool direct = !picture.hasMasks() && (bpp == 24 || bpp == 32);
    if (!direct) {
        converted = picture;
        converted.setPixelFormat(PixelFormat::Bits24);
        source = &converted;
    }
    const int components = source->bitsPerPixel() / 8;
    // Row pointers only for a size libjpeg takes: it refuses an empty or an
    // oversized picture itself, and a 0-wide raster can be any height
    // without a byte of pixels.
    const bool encodable = source->width() > 0 && source->height() > 0 && source->width() <= JPEG_MAX_DIMENSION &&
                           source->height() <= JPEG_MAX_DIMENSION;
    std::vector<JSAMPROW> rows(encodable ? static_cast<std::size_t>(source->height()) : 0);
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<JSAMPROW>(source->scanLine(int(y)));

    Compressor c;
    CompressJob job{source->width(), source->height(), components, components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR,
                    quality_, rows.data()};
    c.job = &job;
    check(runJpegStage(c.errors, compressAll, &c));
    return std::vector<std::uint8_t>(c.dest.buffer, c.dest.buffer + c.dest.size);
}

void TJPEGImage::decompress(std::span<const std::uint8_t> bytes, TBitmap& dest) {
    Decompressor d;
    d.data = bytes.data();
    d.size = bytes.size();
    check(runJpegStage(d.errors, readHeader, &d));
    // The raster the picture takes must fit before libjpeg sizes its own
    // buffers after it (a progressive picture's are larger still).
    const int bpp = d.info.out_color_space == JCS_GRAYSCALE ? 8 : 24;
    if (!rasterFits((std::uint64_t(d.info.image_width) * bpp + 31) / 32 * 4, d.info.image_height))
        throw ole::Error("Out of system resources");
    check(runJpegStage(d.errors, startDecoding, &d));
    const int width = static_cast<int>(d.info.output_width), height = static_cast<int>(d.info.output_height);
    TBitmap picture;
    if (d.info.out_color_space == JCS_GRAYSCALE)
        picture.assign(width, height, 8, greyPalette());
    else
        picture.assign(width, height, 24);

    if (d.info.out_color_space == JCS_CMYK) {
        std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 4);
        JSAMPROW rowPtr = row.data();
        for (int y = 0; y < height; ++y) {
            d.rows = &rowPtr, d.count = 1;
            check(runJpegStage(d.errors, readRows, &d));
            cmykToBgr(row.data(), picture.scanLine(y), width, d.info.saw_Adobe_marker);
        }
    } else {
        std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) rows[y] = picture.scanLine(y);
        d.rows = rows.data(), d.count = static_cast<JDIMENSION>(height);
        check(runJpegStage(d.errors, readRows, &d));
    }
    check(runJpegStage(d.errors, finishDecoding, &d));
    dest = std::move(picture);
}

}  // namespace gdi
