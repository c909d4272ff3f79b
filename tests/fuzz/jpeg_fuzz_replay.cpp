// Runs the JPEG decoding fuzz entry point over the kept seeds and
// reproducers, pictures of our own encoder, the corpus photos, and their
// mutations: bit flips, truncations and every segment's numbers set to the
// edges.
#include <gtest/gtest.h>

#include "FuzzBounds.h"
#include "ReplaySupport.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/TJPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using pixfuzz::Bytes;

std::vector<Bytes> ownJpegs() {
    std::vector<Bytes> out;
    gdi::TBitmap b;
    b.assign(37, 21, 24);
    for (int y = 0; y < 21; ++y)
        for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = std::uint8_t(i * 7 + y * 11);
    for (int q : {5, 75, 100}) {
        gdi::TJPEGImage jpeg;
        jpeg.setCompressionQuality(q);
        out.push_back(jpeg.compress(b));
    }
    return out;
}

}  // namespace

TEST(JpegFuzzReplay, SeedsPhotosAndMutationsEndCleanly) {
    pixfuzz::boundRasters();  // before anything reads the limits
    std::vector<Bytes> all = pixfuzz::seedFiles("jpeg");
    ASSERT_FALSE(all.empty());
    for (Bytes& b : ownJpegs()) all.push_back(std::move(b));
    for (Bytes& b : pixfuzz::corpusFiles("jpeg-exif", ".jpg")) all.push_back(std::move(b));
    pixfuzz::QuietStderr quiet;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        LLVMFuzzerTestOneInput(all[i].data(), all[i].size());
        ++runs;
        // Photos are large: their mutations are few and cut short.
        const Bytes& seed = all[i];
        const Bytes head = seed.size() > 40000 ? Bytes(seed.begin(), seed.begin() + 40000) : seed;
        for (const Bytes& m : pixfuzz::mutations(head, pixfuzz::jpegFields(head), std::uint32_t(i) * 7919u + 5)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_GT(runs, 1000u);
}
