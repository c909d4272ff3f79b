// Runs the JPEG marker-walk fuzz entry point over the kept seeds and
// reproducers, the JPEG seeds, the corpus photos, and their mutations: bit
// flips, truncations and every segment's numbers set to the edges.
#include <gtest/gtest.h>

#include "ReplaySupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using pixfuzz::Bytes;

TEST(JpegMarkersFuzzReplay, SeedsPhotosAndMutationsEndCleanly) {
    std::vector<Bytes> all = pixfuzz::seedFiles("jpeg_markers");
    for (Bytes& b : pixfuzz::seedFiles("jpeg")) all.push_back(std::move(b));
    ASSERT_FALSE(all.empty());
    for (Bytes& b : pixfuzz::corpusFiles("jpeg-exif", ".jpg")) all.push_back(std::move(b));
    std::size_t runs = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        LLVMFuzzerTestOneInput(all[i].data(), all[i].size());
        ++runs;
        for (const Bytes& m : pixfuzz::mutations(all[i], pixfuzz::jpegFields(all[i]), std::uint32_t(i) * 7919u + 7)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_GT(runs, 1000u);
}
