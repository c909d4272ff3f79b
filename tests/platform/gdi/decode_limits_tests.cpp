// The limits every decoder asks, and libjpeg's failures coming back from a
// stage as its message number under the reader's policy on warnings.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <jerror.h>

#include "platform/gdi/DecodeLimits.h"
#include "platform/gdi/JpegErrors.h"
#include "platform/gdi/TJPEGImage.h"

namespace {

TEST(DecodeLimits, PictureSizes) {
    // The limits are read from the code, so the cases below move with them when they change.
    const std::int64_t side = gdi::decodeLimits().maxSide, pixels = gdi::decodeLimits().maxPixels;
    EXPECT_GT(gdi::decodeLimits().memory, 0u);
    struct Case {
        long long width, height;
        bool fits;
    } const cases[] = {
        {1, 1, true},        {0, 1, false},     {1, 0, false},         {-1, -1, false},
        {side, 1, true},     {side + 1, 1, false}, {1, side + 1, false}, {pixels / side, side, true},
        {pixels / side + 1, side, false}, {1LL << 40, 1LL << 40, false},
    };
    // Whole division makes (pixels / side) * side fit and one more column exceed the pixel limit.
    // With 2^40 on both sides the product is 2^80, which wraps to 0 in 64 bits, so a check on the
    // plain product would let it pass.
    for (const Case& c : cases) EXPECT_EQ(gdi::pictureFits(c.width, c.height), c.fits) << c.width << "x" << c.height;
}

// Runs libjpeg up to the end of the header and keeps all it needs in one object. The error handler
// has to be attached before the decompressor is created, because creation itself can report
// errors; the constructor sees to that.
struct Reader {
    jpeg_decompress_struct info{};
    gdi::JpegErrors errors{};
    std::vector<std::uint8_t> bytes;
    explicit Reader(std::vector<std::uint8_t> data) : bytes(std::move(data)) { gdi::attachJpegErrors(errors, info); }
    // Works even if readHeader never ran: info starts zeroed, and libjpeg skips the release when
    // there is no memory manager.
    ~Reader() { jpeg_destroy_decompress(&info); }
    int readHeader() {
        // The stage takes a plain function and a pointer, so the object travels as void*. The
        // result is 0, or libjpeg's message number if a call inside failed.
        return gdi::runJpegStage(
            errors,
            [](void* p) {
                Reader& r = *static_cast<Reader*>(p);
                jpeg_create_decompress(&r.info);
                // Must follow the creation, which sets up the memory manager that holds the limit.
                gdi::limitJpegMemory(r.info);
                // libjpeg reads from this buffer without copying it, so the bytes have to live as
                // long as the reader.
                jpeg_mem_src(&r.info, r.bytes.data(), static_cast<unsigned long>(r.bytes.size()));
                jpeg_read_header(&r.info, TRUE);
            },
            this);
    }
};

std::vector<std::uint8_t> smallJpeg() {
    gdi::TBitmap b;
    b.assign(16, 16, 24);
    return gdi::TJPEGImage().compress(b);
}

TEST(JpegErrors, FailuresComeBackAsMessageNumbers) {
    EXPECT_EQ(Reader(smallJpeg()).readHeader(), 0);
    EXPECT_EQ(Reader({0x00, 0x01, 0x02, 0x03}).readHeader(), JERR_NO_SOI);

    // Cut inside the headers: an error of its own, or the file's end itself when the reader asks.
    std::vector<std::uint8_t> cut = smallJpeg();
    // The start marker takes 2 bytes and APP0 18, so a cut at 40 falls inside the first
    // quantisation table.
    cut.resize(40);
    Reader lenient(cut), strict(cut);
    strict.errors.eofIsFatal = true;
    const int lenientCode = lenient.readHeader();
    EXPECT_NE(lenientCode, 0);
    // The lenient reader lets the warning about the early end pass and then fails on an error that
    // follows from it.
    EXPECT_NE(lenientCode, JWRN_JPEG_EOF);
    EXPECT_EQ(strict.readHeader(), JWRN_JPEG_EOF);
    // The memory limit can still be read after the failure, since the decompressor is destroyed
    // only with the reader.
    EXPECT_EQ(strict.info.mem->max_memory_to_use, long(gdi::decodeLimits().memory));
}

}  // namespace
