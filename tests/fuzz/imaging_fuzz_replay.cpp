// Runs one of the imaging library's fuzz entry points (PNG, icons, TIFF; the
// build names it in FUZZ_FORMAT, and the case in FUZZ_CASE) over the kept seeds and reproducers,
// files of the imaging library's own encoders and, for TIFF, the corpus, and
// their mutations: bit flips, truncations and the format's numbers set to
// the edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FuzzBounds.h"
#include "ReplaySupport.h"
#include "platform/imaging/ImageEncoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using pixfuzz::Bytes;

const std::string kFormat = FUZZ_FORMAT;  // "png", "ico" or "tiff"

// A small picture, with alpha or without, through the encoder of a MIME type.
Bytes encoded(const char16_t* mime, bool alpha) {
    imaging::GpBitmap bitmap(19, 13, alpha ? imaging::PixelFormat32bppARGB : imaging::PixelFormat24bppRGB);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x)
            bitmap.setPixel(x, y, std::uint32_t((x * 13) << 16 | (y * 19) << 8 | (x ^ y) * 9) | (alpha ? std::uint32_t(x * 13) << 24 : 0xFF000000u));
    for (const imaging::ImageCodecInfo& codec : imaging::imageEncoders())
        if (codec.mimeType == mime) {
            Bytes out;
            if (imaging::encodeImage(bitmap, codec.clsid, {}, out) == imaging::Ok) return out;
        }
    return {};
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out = pixfuzz::seedFiles("imaging_" + kFormat);
    if (kFormat == "png" || kFormat == "tiff")
        for (bool alpha : {false, true})
            if (Bytes b = encoded(kFormat == "png" ? u"image/png" : u"image/tiff", alpha); !b.empty())
                out.push_back(std::move(b));
    if (kFormat == "tiff")
        for (Bytes& b : pixfuzz::corpusFiles("tiff", ".tif")) out.push_back(std::move(b));
    return out;
}

std::vector<pixfuzz::Field> fields(const Bytes& b) {
    if (kFormat == "png") return pixfuzz::pngFields(b);
    if (kFormat == "ico") return pixfuzz::iconFields(b);
    return pixfuzz::tiffFields(b);
}

}  // namespace

TEST(ImagingFuzzReplay, FUZZ_CASE) {
    pixfuzz::boundRasters();  // before anything reads the limits
    const std::vector<Bytes> all = seeds();
    ASSERT_GE(all.size(), 3u);
    pixfuzz::QuietStderr quiet;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        LLVMFuzzerTestOneInput(all[i].data(), all[i].size());
        ++runs;
        for (const Bytes& m : pixfuzz::mutations(all[i], fields(all[i]), std::uint32_t(i) * 7919u + 11)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_GT(runs, 300u);
}
