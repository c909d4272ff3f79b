// Runs the GIF fuzz entry of the Gif object over our own files (two-colour,
// palette and many-colour pictures, extensions, interlaced rows), the kept
// reproducers, and deterministic mutations of them all: bit flips,
// truncations and header fields set to the edges. Under the sanitizer build
// any read outside the data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include "GifSeeds.h"

using namespace fuzzsupport;

TEST(GifFuzzReplay, OwnFilesAndMutationsEndCleanly) {
    std::vector<Bytes> seeds = gifSeeds();
    for (Bytes& f : keptSeeds("gif")) seeds.push_back(std::move(f));
    EXPECT_GT(replay(seeds), 300u);
}
