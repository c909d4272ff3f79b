#include "platform/gdi/TJPEGImage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/ole/Error.h"

namespace gdi {

// libjpeg reports errors by calling error_exit, which must not return. Ours
// longjmps back to the stage function that started the work. The stage
// functions below are plain C in spirit: they hold no object with a destructor,
// so the jump skips nothing; the C++ side throws only after they have returned.
// Warnings about damage libjpeg can step over do not stop the work. Data that
// ends before the picture does is an error: libjpeg warns that the data
// segment ended while it still needed bits (it would fill the rest with
// grey), or, while the headers and a progressive file's scans are read, that
// the file ended.
namespace {

struct ErrorState {
    jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    int code;
    bool eofIsFatal;
};

[[noreturn]] void onError(j_common_ptr info) {
    auto* state = reinterpret_cast<ErrorState*>(info->err);
    state->code = info->err->msg_code;
    std::longjmp(state->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    auto* state = reinterpret_cast<ErrorState*>(info->err);
    int code = info->err->msg_code;
    if (code == JWRN_HIT_MARKER || (state->eofIsFatal && code == JWRN_JPEG_EOF)) onError(info);
    ++info->err->num_warnings;
}

void silent(j_common_ptr) {}

void initErrors(ErrorState& state) {
    jpeg_std_error(&state.pub);
    state.pub.error_exit = onError;
    state.pub.emit_message = onMessage;
    state.pub.output_message = silent;
    state.code = 0;
    state.eofIsFatal = false;
}

// msg_code is never 0 for a real failure; -1 only guards against reading one as success.
int failureCode(const ErrorState& state) { return state.code != 0 ? state.code : -1; }

[[noreturn]] void throwJpegError(int code) { throw ole::Error("JPEG error #" + std::to_string(code)); }

// How much memory libjpeg may take for its own buffers (a progressive image
// keeps all its coefficients): half the machine's memory, or of the process's
// address-space limit. Beyond that the picture fails instead of the process.
long memoryLimit() {
    static const long limit = [] {
        unsigned long long cap = 1ull << 31;
        long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) cap = static_cast<unsigned long long>(pages) * pageSize / 2;
        rlimit as{};
        if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
            cap = std::min<unsigned long long>(cap, as.rlim_cur / 2);
        return static_cast<long>(std::min<unsigned long long>(cap, 0x7FFFFFFFFFFFFFFFull));
    }();
    return limit;
}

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

struct Compressor {
    jpeg_compress_struct info{};
    ErrorState errors{};
    MemoryDestination dest{};
    Compressor() {
        initErrors(errors);
        info.err = &errors.pub;
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(dest.buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

struct CompressJob {
    int width, height, components;
    J_COLOR_SPACE space;
    int quality;
    JSAMPROW* rows;
};

// Returns 0, or libjpeg's message number when it gave up.
__attribute__((noinline)) int runCompress(Compressor* c, const CompressJob* job) noexcept {
    if (setjmp(c->errors.jump)) return failureCode(c->errors);
    jpeg_create_compress(&c->info);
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
    return 0;
}

// ---- decompression ----

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorState errors{};
    Decompressor() {
        initErrors(errors);
        info.err = &errors.pub;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Reads the header, picks the output form and starts decoding.
__attribute__((noinline)) int runStart(Decompressor* d, const std::uint8_t* data, std::size_t size) noexcept {
    if (setjmp(d->errors.jump)) return failureCode(d->errors);
    d->errors.eofIsFatal = true;
    jpeg_create_decompress(&d->info);
    d->info.mem->max_memory_to_use = memoryLimit();
    jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->info, TRUE);
    switch (d->info.jpeg_color_space) {
        case JCS_GRAYSCALE: d->info.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: d->info.out_color_space = JCS_CMYK; break;
        default: d->info.out_color_space = JCS_EXT_BGR; break;
    }
    jpeg_start_decompress(&d->info);
    return 0;
}

// Reads the next count rows into rows[0 .. count).
__attribute__((noinline)) int runRead(Decompressor* d, JSAMPROW* rows, JDIMENSION count) noexcept {
    if (setjmp(d->errors.jump)) return failureCode(d->errors);
    // Reading ahead for the last rows may meet the end of a file that lacks
    // only its end marker; a real shortage shows as the data segment ending.
    d->errors.eofIsFatal = false;
    JDIMENSION done = 0;
    while (done < count) {
        JDIMENSION n = jpeg_read_scanlines(&d->info, rows + done, count - done);
        if (n == 0) ERREXIT(&d->info, JERR_INPUT_EOF);
        done += n;
    }
    return 0;
}

// The picture is complete: what follows it may end early without harm.
__attribute__((noinline)) int runFinish(Decompressor* d) noexcept {
    if (setjmp(d->errors.jump)) return failureCode(d->errors);
    jpeg_finish_decompress(&d->info);
    return 0;
}

void check(int code) {
    if (code != 0) throwJpegError(code);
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
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(source->height()));
    for (int y = 0; y < source->height(); ++y) rows[y] = const_cast<JSAMPROW>(source->scanLine(y));

    Compressor c;
    CompressJob job{source->width(), source->height(), components, components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR,
                    quality_, rows.data()};
    check(runCompress(&c, &job));
    return std::vector<std::uint8_t>(c.dest.buffer, c.dest.buffer + c.dest.size);
}

void TJPEGImage::decompress(std::span<const std::uint8_t> bytes, TBitmap& dest) {
    Decompressor d;
    check(runStart(&d, bytes.data(), bytes.size()));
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
            check(runRead(&d, &rowPtr, 1));
            cmykToBgr(row.data(), picture.scanLine(y), width, d.info.saw_Adobe_marker);
        }
    } else {
        std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) rows[y] = picture.scanLine(y);
        check(runRead(&d, rows.data(), static_cast<JDIMENSION>(height)));
    }
    check(runFinish(&d));
    dest = std::move(picture);
}

}  // namespace gdi
