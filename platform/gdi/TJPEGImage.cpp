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

// ---- compression, handed on to a sink through one buffer ----

constexpr std::size_t kOutputBuffer = 65536;

// The rows a band of a converted picture holds: what libjpeg takes in one
// go at the usual subsampling.
constexpr int kBandRows = 16;

struct SinkDestination {
    jpeg_destination_mgr pub;  // first
    const TJPEGEncoder::Sink* sink;
    bool refused;              // the sink did not take bytes: the rest goes nowhere
    JOCTET buffer[kOutputBuffer];
};

// Hands the first n bytes of the buffer on. false when the sink could not
// run at all (it threw, or there is none yet): libjpeg then gives up.
bool handOn(SinkDestination& dest, std::size_t n) noexcept {
    if (n == 0 || dest.refused) return true;
    if (!dest.sink) return false;
    try {
        if (!(*dest.sink)(std::span<const std::uint8_t>(dest.buffer, n))) dest.refused = true;
        return true;
    } catch (...) {
        return false;
    }
}

void initSink(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kOutputBuffer;
}

boolean emptySink(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    if (!handOn(*dest, kOutputBuffer)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kOutputBuffer;
    return TRUE;
}

void termSink(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    if (!handOn(*dest, kOutputBuffer - dest->pub.free_in_buffer)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
}

}  // namespace

struct TJPEGEncoder::State {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    SinkDestination dest{};
    const TBitmap* picture = nullptr;
    int quality = TJPEGImage::kDefaultQuality;
    bool direct = false;   // the picture's rows go to libjpeg as they are
    TBitmap band;          // otherwise, kBandRows rows at a time in 24 bits
    std::vector<JSAMPROW> rows;
    JDIMENSION count = 0;  // rows[0 .. count) are what the next write stage takes
    bool written = false;
    State() { attachJpegErrors(errors, info); }
    ~State() { jpeg_destroy_compress(&info); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

namespace {

void startEncoding(void* context) {
    auto* s = static_cast<TJPEGEncoder::State*>(context);
    const TBitmap& picture = *s->picture;
    jpeg_create_compress(&s->info);
    limitJpegMemory(s->info);
    s->dest.pub.init_destination = initSink;
    s->dest.pub.empty_output_buffer = emptySink;
    s->dest.pub.term_destination = termSink;
    s->info.dest = &s->dest.pub;
    s->info.image_width = static_cast<JDIMENSION>(picture.width());
    s->info.image_height = static_cast<JDIMENSION>(picture.height());
    s->info.input_components = s->direct ? picture.bitsPerPixel() / 8 : 3;
    s->info.in_color_space = s->info.input_components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, s->quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
}

void writeRows(void* context) {
    auto* s = static_cast<TJPEGEncoder::State*>(context);
    JDIMENSION done = 0;
    while (done < s->count) done += jpeg_write_scanlines(&s->info, s->rows.data() + done, s->count - done);
}

void finishEncoding(void* context) { jpeg_finish_compress(&static_cast<TJPEGEncoder::State*>(context)->info); }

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

TJPEGEncoder::TJPEGEncoder(const TBitmap& picture, int quality) : s_(std::make_unique<State>()) {
    s_->picture = &picture;
    s_->quality = std::clamp(quality, 1, 100);
    // 24-bit and plain 32-bit rows go to libjpeg as they are; any other form
    // is taken as 24-bit colour.
    const int bpp = picture.bitsPerPixel();
    s_->direct = !picture.hasMasks() && (bpp == 24 || bpp == 32);
    check(runJpegStage(s_->errors, startEncoding, s_.get()));
    // libjpeg has taken the size (it refuses an empty or an oversized
    // picture itself): now the row pointers, and the band a converted
    // picture goes through.
    const int height = picture.height();
    if (s_->direct) {
        s_->rows.resize(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) s_->rows[y] = const_cast<JSAMPROW>(picture.scanLine(y));
    } else {
        const int bandRows = std::min(height, kBandRows);
        s_->band.assign(picture.width(), bandRows, 24);
        s_->rows.resize(static_cast<std::size_t>(bandRows));
        for (int y = 0; y < bandRows; ++y) s_->rows[y] = s_->band.scanLine(y);
    }
}

TJPEGEncoder::~TJPEGEncoder() = default;

void TJPEGEncoder::write(const Sink& sink) {
    State& s = *s_;
    if (s.written) throw ole::Error("Stream write error");
    s.written = true;
    s.dest.sink = &sink;
    const TBitmap& picture = *s.picture;
    if (s.direct) {
        s.count = static_cast<JDIMENSION>(picture.height());
        check(runJpegStage(s.errors, writeRows, &s));
    } else {
        for (int y = 0; y < picture.height(); y += kBandRows) {
            const int n = std::min(kBandRows, picture.height() - y);
            blit(s.band, 0, 0, picture, 0, y, picture.width(), n);
            s.count = static_cast<JDIMENSION>(n);
            check(runJpegStage(s.errors, writeRows, &s));
        }
    }
    check(runJpegStage(s.errors, finishEncoding, &s));
    s.dest.sink = nullptr;
    if (s.dest.refused) throw ole::Error("Stream write error");
}

std::vector<std::uint8_t> TJPEGImage::compress(const TBitmap& picture) const {
    TJPEGEncoder encoder(picture, quality_);
    std::vector<std::uint8_t> out;
    encoder.write([&](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    });
    return out;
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
