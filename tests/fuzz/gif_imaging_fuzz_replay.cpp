// Runs the GIF fuzz entry of the imaging library over our own files (two-colour,
// palette and many-colour pictures, extensions, interlaced rows), the kept
// reproducers, and deterministic mutations of them all: bit flips,
// truncations and header fields set to the edges. Under the sanitizer build
// any read outside the data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include "GifSeeds.h"

using namespace fuzzsupport;

TEST(GifImagingFuzzReplay, OwnFilesAndMutationsEndCleanly) {
    std::vector<Bytes> seeds = gifSeeds();
    for (Bytes& f : keptSeeds("gif_imaging")) seeds.push_back(std::move(f));
    EXPECT_GT(replay(seeds), 300u);
}
